using System;
using System.Diagnostics;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;

namespace Tolma
{
    // Refuses a library of another major version than this binding's, where
    // the library lets it tell. Off Windows the name the assembly's dllmap
    // gives, libtolma.so.1, is the major version: another one is not
    // loaded. On Windows tolma.dll carries it in its version resource.
    internal static class LibraryCheck
    {
        static volatile bool passed;

        internal static void Ensure()
        {
            if (passed)
                return;
            if (Environment.OSVersion.Platform == PlatformID.Win32NT)
                CheckWindowsLibrary();
            passed = true;
        }

        static void CheckWindowsLibrary()
        {
            // Loads the DLL through the binding's own import; FreeMemory of a
            // variable holding NULL does nothing.
            IntPtr nothing = IntPtr.Zero;
            Native.FreeMemory(ref nothing);
            IntPtr module = GetModuleHandleW("tolma.dll");
            if (module == IntPtr.Zero)
                return;
            StringBuilder path = new StringBuilder(32768);
            int length = GetModuleFileNameW(module, path, path.Capacity);
            if (length <= 0 || length >= path.Capacity)
                return;
            FileVersionInfo version = FileVersionInfo.GetVersionInfo(path.ToString());
            // A DLL without a version resource does not tell.
            if (version.FileMajorPart == 0 && version.FileMinorPart == 0 && version.FileBuildPart == 0)
                return;
            if (version.FileMajorPart != Library.LibraryMajorVersion)
                throw new DllNotFoundException(string.Format(CultureInfo.InvariantCulture,
                    "{0} is version {1}.{2}.{3}, major version {1}; Tolma.Net {4} works with major version {5} only",
                    path, version.FileMajorPart, version.FileMinorPart, version.FileBuildPart,
                    Library.BindingVersion, Library.LibraryMajorVersion));
        }

        // Windows' own functions, in Windows' own convention.
        [DllImport("kernel32.dll", CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode,
            ExactSpelling = true)]
        static extern IntPtr GetModuleHandleW(string moduleName);

        [DllImport("kernel32.dll", CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode,
            ExactSpelling = true)]
        static extern int GetModuleFileNameW(IntPtr module, StringBuilder fileName, int size);
    }
}
