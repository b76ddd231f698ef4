using System;
using System.Runtime.InteropServices;

namespace Tolma
{
    // A NUL-terminated text the library handed out, given back with
    // FreeMemory when the handle is disposed or finalised, whatever happened
    // in between. An empty handle (NULL) frees nothing.
    internal abstract class LibraryBlock : SafeHandle
    {
        protected LibraryBlock() : base(IntPtr.Zero, true)
        {
        }

        public override bool IsInvalid
        {
            get { return handle == IntPtr.Zero; }
        }

        // The length of the text, without its NUL.
        internal int Length
        {
            get { return TextLength(handle); }
        }

        // A copy of the text, without its NUL.
        internal byte[] ToArray()
        {
            byte[] bytes = new byte[Length];
            Marshal.Copy(handle, bytes, 0, bytes.Length);
            return bytes;
        }

        // Copies the text with its NUL into secret, which must be long enough.
        internal void CopyTo(SecretBuffer secret)
        {
            secret.CopyFrom(handle, Length + 1);
        }

        protected override bool ReleaseHandle()
        {
            BeforeRelease(handle);
            IntPtr block = handle;
            Native.FreeMemory(ref block);
            return true;
        }

        // Runs before the block is given back.
        protected virtual void BeforeRelease(IntPtr block)
        {
        }

        internal static int TextLength(IntPtr text)
        {
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0)
                length++;
            return length;
        }
    }

    // A result of the library: a document or a certificate text.
    internal sealed class ResultBlock : LibraryBlock
    {
        // The marshaller makes the handle for a returned pointer.
        public ResultBlock()
        {
        }
    }

    // A secret the library handed out (the private key of a transport key):
    // overwritten with zero bytes over its length before it is given back,
    // as FreeMemory does not clear it.
    internal sealed class SecretResultBlock : LibraryBlock
    {
        // The marshaller makes the handle for a pointer handed out.
        public SecretResultBlock()
        {
        }

        protected override void BeforeRelease(IntPtr block)
        {
            int length = TextLength(block);
            for (int i = 0; i < length; i++)
                Marshal.WriteByte(block, i, 0);
        }
    }
}
