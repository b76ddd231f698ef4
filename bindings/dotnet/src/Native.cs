using System;
using System.Runtime.InteropServices;

namespace Tolma
{
    // The nine exported functions as the library declares them.
    //
    // "tolma" is tolma.dll on Windows; Mono elsewhere maps it to
    // libtolma.so.1 with Tolma.Net.dll.config, so that only a library of
    // major version 1 is loaded there. The exports use the caller-cleans
    // convention: the default (StdCall) would unbalance the stack with the
    // 32-bit DLL. Texts go in as NUL-terminated byte arrays and come back as
    // blocks owned by a SafeHandle, never as string: the runtime would
    // convert the bytes and lose the pointer that FreeMemory needs.
    internal static class Native
    {
        const string Library = "tolma";
        const CallingConvention Convention = CallingConvention.Cdecl;

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        internal static extern void NivraInit(out int status, [Out] byte[] message, ref int messageLength,
            IntPtr[] settings);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        internal static extern ResultBlock NivraMakeVarnekXML(out int status, [Out] byte[] message,
            ref int messageLength, byte[] xml, byte[] verfahren, byte[] datenart, byte[] vorgang, byte[] testmerker,
            byte[] herstellerid, byte[] datenLieferant, byte[] transportSchluessel);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        internal static extern ResultBlock NivraValidateVarnekXML(out int status, [Out] byte[] message,
            ref int messageLength, byte[] xml);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        internal static extern ResultBlock MakeVarnekXML(out int status, [Out] byte[] message, ref int messageLength,
            byte[] xml, SecretBuffer key, out int keyLength);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        internal static extern ResultBlock EncodeSigUser(out int status, [Out] byte[] message, ref int messageLength,
            byte[] xml, SecretBuffer key, ref int keyLength);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        internal static extern ResultBlock NivraTransfer(out int status, [Out] byte[] message, ref int messageLength,
            byte[] xml, SecretBuffer key, ref int keyLength);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        internal static extern ResultBlock MakeTransportKey(out int status, [Out] byte[] message,
            ref int messageLength, byte[] commonName, byte[] email, byte[] organisation, byte[] unit, byte[] locality,
            byte[] country, out SecretResultBlock privateKey);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        internal static extern ResultBlock NivraDecodeVarnekXML_ND(out int status, [Out] byte[] message,
            ref int messageLength, byte[] xml, byte[] cert, SecretBuffer key);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        internal static extern void FreeMemory(ref IntPtr pointer);
    }
}
