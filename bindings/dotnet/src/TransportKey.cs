using System;

namespace Tolma
{
    /// <summary>
    /// A transport key: an RSA key pair with a self-signed certificate. A
    /// filing that carries the certificate gets its answer payload
    /// encrypted for it, which <see cref="Library.OpenPayload"/> opens with
    /// the private key.
    /// </summary>
    /// <remarks>
    /// The private key opens everything sent to the certificate. Its text
    /// lives in memory of the binding's own and is overwritten with zero bytes
    /// on <see cref="Dispose"/> (or by the finaliser); it is never shown, not
    /// by <see cref="ToString"/> either. Store it like a password when it must
    /// outlive the process (<see cref="CopyPrivateKey"/>), and never send it.
    /// </remarks>
    public sealed class TransportKey : IDisposable
    {
        readonly string certificate;
        readonly SecretBuffer privateKey;

        internal TransportKey(string certificate, SecretBuffer privateKey)
        {
            this.certificate = certificate;
            this.privateKey = privateKey;
        }

        /// <summary>A transport key from its two texts, as stored after <see cref="Library.MakeTransportKey"/>.</summary>
        /// <param name="certificate">The certificate text (Base64).</param>
        /// <param name="privateKey">The private-key text (Base64) as bytes; copied, so the caller may clear its array.</param>
        /// <exception cref="ArgumentNullException">An argument is null.</exception>
        /// <exception cref="ArgumentException">A text holds a NUL or a character without an ISO-8859-15 byte.</exception>
        public TransportKey(string certificate, byte[] privateKey)
        {
            if (certificate == null)
                throw new ArgumentNullException("certificate");
            if (privateKey == null)
                throw new ArgumentNullException("privateKey");
            Iso885915.Terminated(certificate, "certificate", false);
            if (Array.IndexOf(privateKey, (byte)0) >= 0)
                throw new ArgumentException("the private key holds a NUL byte", "privateKey");
            this.certificate = certificate;
            this.privateKey = new SecretBuffer(privateKey.Length + 1);
            this.privateKey.CopyFrom(privateKey);
        }

        /// <summary>The certificate text (Base64 of its DER encoding), to pass to <see cref="Library.Build"/>.</summary>
        public string Certificate
        {
            get { return certificate; }
        }

        /// <summary>A copy of the private-key text (Base64 of a PKCS#1 key, unencrypted) as bytes.</summary>
        /// <returns>A fresh array the caller owns; clear it once stored.</returns>
        /// <exception cref="ObjectDisposedException">The key has been disposed.</exception>
        public byte[] CopyPrivateKey()
        {
            return privateKey.ToArray(PrivateKey.Size - 1);
        }

        /// <summary>Overwrites the private key with zero bytes and frees its memory.</summary>
        public void Dispose()
        {
            privateKey.Dispose();
        }

        /// <summary>Names the type; never the private key.</summary>
        /// <returns>"TransportKey" or "TransportKey (disposed)".</returns>
        public override string ToString()
        {
            return privateKey.IsClosed ? "TransportKey (disposed)" : "TransportKey";
        }

        // The private-key text with its NUL, for a call.
        internal SecretBuffer PrivateKey
        {
            get
            {
                if (privateKey.IsClosed)
                    throw new ObjectDisposedException("TransportKey");
                return privateKey;
            }
        }
    }
}
