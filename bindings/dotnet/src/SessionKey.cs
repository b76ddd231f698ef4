using System;

namespace Tolma
{
    /// <summary>
    /// The 24-byte session key of one filing, made by
    /// <see cref="Library.Seal"/> and needed by <see cref="Library.SignUser"/>
    /// and <see cref="Library.Transfer"/> of the same sending document.
    /// </summary>
    /// <remarks>
    /// The key opens every encrypted part of the filing and of its answer.
    /// Its bytes live in memory of the binding's own, which the garbage
    /// collector never copies, and are overwritten with zero bytes on
    /// <see cref="Dispose"/> (or by the finaliser, if it comes first):
    /// dispose of the key once the answer is read, best with a using
    /// statement. It is never shown: <see cref="ToString"/> says only whether
    /// it is set. Use one key for one filing at a time; do not share it
    /// between calls that run at once.
    /// </remarks>
    public sealed class SessionKey : IDisposable
    {
        internal const int Size = 24;

        readonly SecretBuffer bytes = new SecretBuffer(Size);
        int length;

        /// <summary>Makes an empty key, to be filled by <see cref="Library.Seal"/>.</summary>
        public SessionKey()
        {
        }

        /// <summary>Overwrites the key with zero bytes and frees its memory.</summary>
        public void Dispose()
        {
            bytes.Dispose();
        }

        /// <summary>Names the type and whether the key is set; never the key.</summary>
        /// <returns>"SessionKey (set)", "SessionKey (empty)" or "SessionKey (disposed)".</returns>
        public override string ToString()
        {
            return bytes.IsClosed ? "SessionKey (disposed)" : length > 0 ? "SessionKey (set)" : "SessionKey (empty)";
        }

        // The key's memory for a call; the call's marshalling holds a
        // reference to it for the call's length.
        internal SecretBuffer Bytes
        {
            get
            {
                if (bytes.IsClosed)
                    throw new ObjectDisposedException("SessionKey");
                return bytes;
            }
        }

        // The key length the library set (24), 0 before Seal.
        internal int Length
        {
            get { return length; }
            set { length = value; }
        }
    }
}
