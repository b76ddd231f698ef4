using System;
using System.Runtime.InteropServices;

namespace Tolma
{
    // Bytes of a secret (a session key, a private-key text) in unmanaged
    // memory of the binding's own, which the garbage collector never moves
    // or copies, overwritten with zero bytes before it is freed, also when
    // only the finaliser gets to it. Passed to the library as a pointer.
    internal sealed class SecretBuffer : SafeHandle
    {
        readonly int size;

        internal SecretBuffer(int size) : base(IntPtr.Zero, true)
        {
            this.size = size;
            SetHandle(Marshal.AllocHGlobal(size));
            Clear();
        }

        public override bool IsInvalid
        {
            get { return handle == IntPtr.Zero; }
        }

        internal int Size
        {
            get { return size; }
        }

        // Copies count bytes from source into the start of the buffer.
        internal void CopyFrom(IntPtr source, int count)
        {
            if (count > size)
                throw new ArgumentOutOfRangeException("count");
            for (int i = 0; i < count; i++)
                Marshal.WriteByte(handle, i, Marshal.ReadByte(source, i));
        }

        // Copies source into the start of the buffer.
        internal void CopyFrom(byte[] source)
        {
            if (source.Length > size)
                throw new ArgumentOutOfRangeException("source");
            Marshal.Copy(source, 0, handle, source.Length);
        }

        // A copy of the first count bytes. The reference taken for the copy
        // keeps a Dispose on another thread from freeing the memory under it
        // (and fails with ObjectDisposedException after one).
        internal byte[] ToArray(int count)
        {
            bool added = false;
            try
            {
                DangerousAddRef(ref added);
                byte[] bytes = new byte[count];
                Marshal.Copy(handle, bytes, 0, count);
                return bytes;
            }
            finally
            {
                if (added)
                    DangerousRelease();
            }
        }

        void Clear()
        {
            for (int i = 0; i < size; i++)
                Marshal.WriteByte(handle, i, 0);
        }

        protected override bool ReleaseHandle()
        {
            Clear();
            Marshal.FreeHGlobal(handle);
            return true;
        }
    }
}
