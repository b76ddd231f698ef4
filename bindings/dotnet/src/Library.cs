using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.InteropServices;

namespace Tolma
{
    /// <summary>
    /// The calls of the tolma library: building, sealing, signing and sending
    /// a filing, reading its verdict, and the transport keys.
    /// </summary>
    /// <remarks>
    /// <para>Documents are ISO-8859-15 bytes, in and out (<see cref="Iso885915"/>
    /// converts text). Header values, settings and the subject of a transport
    /// key are strings, converted strictly: a character without an
    /// ISO-8859-15 byte, or a NUL, is an <see cref="ArgumentException"/>
    /// before the library is called.</para>
    /// <para>A call the library fails throws a <see cref="TolmaException"/> of
    /// the status's kind. Every text the library hands out is given back to it
    /// on every path, exceptions included.</para>
    /// <para>Every method may be called from any thread while others run: each
    /// call has status arguments of its own. <see cref="Init"/> changes the
    /// settings of the whole process.</para>
    /// <para>"tolma" is tolma.dll on Windows, which must match the process's
    /// architecture (the 32-bit DLL for a 32-bit process, the 64-bit DLL for
    /// a 64-bit one, else a <see cref="BadImageFormatException"/>), and
    /// libtolma.so.1 under Mono elsewhere, through Tolma.Net.dll.config beside
    /// the assembly. A library of another major version is refused with a
    /// <see cref="DllNotFoundException"/>.</para>
    /// </remarks>
    public static class Library
    {
        /// <summary>The binding's version, which follows the library's.</summary>
        public const string BindingVersion = "1.0.0";

        // The major version of the library this binding works with.
        internal static readonly int LibraryMajorVersion =
            int.Parse(BindingVersion.Substring(0, BindingVersion.IndexOf('.')), CultureInfo.InvariantCulture);

        /// <summary>Stores the settings that are set in <paramref name="settings"/> (NivraInit).</summary>
        /// <param name="settings">The settings; properties left null stay as they are.</param>
        /// <exception cref="ArgumentNullException"><paramref name="settings"/> is null.</exception>
        /// <exception cref="ArgumentException">A value holds a NUL or a character without an ISO-8859-15 byte.</exception>
        /// <exception cref="TolmaException">The library refused the settings.</exception>
        public static void Init(Settings settings)
        {
            if (settings == null)
                throw new ArgumentNullException("settings");
            List<byte[]> pairs = new List<byte[]>();
            try
            {
                AddSetting(pairs, "ProxyServer", settings.ProxyServer, false);
                AddSetting(pairs, "ProxyPort", Number(settings.ProxyPort), false);
                AddSetting(pairs, "ProxyUser", settings.ProxyUser, false);
                AddSetting(pairs, "ProxyPwd", settings.ProxyPassword, true);
                AddSetting(pairs, "TraceFile", settings.TraceFile, false);
                AddSetting(pairs, "TraceLevel", Number(settings.TraceLevel), false);
                AddSetting(pairs, "TargetIP", settings.TargetIP, false);
                AddSetting(pairs, "TargetFile", settings.TargetFile, false);
                AddSetting(pairs, "TargetPort", Number(settings.TargetPort), false);
                InitWith(pairs);
            }
            finally
            {
                // The library copies the values; the password is cleared.
                foreach (byte[] text in pairs)
                    Array.Clear(text, 0, text.Length);
            }
        }

        /// <summary>Builds the transfer document around the first &lt;DatenTeil&gt;...&lt;/DatenTeil&gt; of <paramref name="data"/> (NivraMakeVarnekXML).</summary>
        /// <param name="data">The application's XML with its data part, ISO-8859-15.</param>
        /// <param name="verfahren">"Verfahren", e.g. "Meldung".</param>
        /// <param name="datenart">"DatenArt", e.g. "Monatsbericht".</param>
        /// <param name="vorgang">"Vorgang"; "send-Auth" or "send-Auth-Offline" also adds the signature-user block.</param>
        /// <param name="testmerker">"Testmerker".</param>
        /// <param name="herstellerId">"HerstellerID".</param>
        /// <param name="datenLieferant">The data supplier, plain text (the library escapes it for XML).</param>
        /// <param name="transportKey">The certificate text of a <see cref="TransportKey"/>, or null for none.</param>
        /// <returns>The transfer document.</returns>
        /// <exception cref="ArgumentNullException">An argument but <paramref name="transportKey"/> is null.</exception>
        /// <exception cref="ArgumentException">A value holds a NUL or a character without an ISO-8859-15 byte.</exception>
        /// <exception cref="TolmaInputException">No data part (252, 253), or a value holding '&lt;' or '&amp;' (251).</exception>
        public static byte[] Build(byte[] data, string verfahren, string datenart, string vorgang, string testmerker,
            string herstellerId, string datenLieferant, string transportKey = null)
        {
            byte[] xml = Document(data, "data");
            byte[][] values =
            {
                Required(verfahren, "verfahren"), Required(datenart, "datenart"), Required(vorgang, "vorgang"),
                Required(testmerker, "testmerker"), Required(herstellerId, "herstellerId"),
                Required(datenLieferant, "datenLieferant"), Iso885915.Terminated(transportKey, "transportKey", false)
            };
            CallStatus status = CallStatus.For("NivraMakeVarnekXML");
            return status.Take(Native.NivraMakeVarnekXML(out status.Code, status.Message, ref status.MessageLength,
                xml, values[0], values[1], values[2], values[3], values[4], values[5], values[6]));
        }

        /// <summary>Makes a fresh session key into <paramref name="key"/> and returns the sending document, its confidential parts encrypted (MakeVarnekXML).</summary>
        /// <param name="document">The transfer document from <see cref="Build"/>, unchanged.</param>
        /// <param name="key">Receives the session key; it replaces what the key held.</param>
        /// <returns>The sending document.</returns>
        /// <exception cref="ArgumentNullException">An argument is null.</exception>
        /// <exception cref="ObjectDisposedException"><paramref name="key"/> has been disposed.</exception>
        /// <exception cref="TolmaInputException">A marker is missing or out of order (251 to 260).</exception>
        /// <exception cref="TolmaHeapException">No random key could be made, or a part not encrypted (291).</exception>
        public static byte[] Seal(byte[] document, SessionKey key)
        {
            byte[] xml = Document(document, "document");
            SecretBuffer bytes = Key(key).Bytes;
            CallStatus status = CallStatus.For("MakeVarnekXML");
            int length;
            ResultBlock result = Native.MakeVarnekXML(out status.Code, status.Message, ref status.MessageLength,
                xml, bytes, out length);
            key.Length = length;
            return status.Take(result);
        }

        /// <summary>Encrypts the signature-user block of <paramref name="document"/> with the session key (EncodeSigUser).</summary>
        /// <param name="document">A document with a &lt;SigUser&gt; block, usually the sending document from <see cref="Seal"/>; without one it comes back unchanged.</param>
        /// <param name="key">The session key that <see cref="Seal"/> made for this document.</param>
        /// <returns>The document with its block encrypted.</returns>
        /// <exception cref="ArgumentNullException">An argument is null.</exception>
        /// <exception cref="ObjectDisposedException"><paramref name="key"/> has been disposed.</exception>
        /// <exception cref="TolmaInputException">A key that <see cref="Seal"/> did not make, or a second block (251).</exception>
        public static byte[] SignUser(byte[] document, SessionKey key)
        {
            byte[] xml = Document(document, "document");
            SecretBuffer bytes = Key(key).Bytes;
            int length = key.Length;
            CallStatus status = CallStatus.For("EncodeSigUser");
            return status.Take(Native.EncodeSigUser(out status.Code, status.Message, ref status.MessageLength,
                xml, bytes, ref length));
        }

        /// <summary>Sends the sending document to the clearing servers (or the single target of the settings) and returns the answer (NivraTransfer). Blocks for the whole exchange.</summary>
        /// <param name="document">The sending document, after <see cref="SignUser"/>.</param>
        /// <param name="key">The session key that <see cref="Seal"/> made for this document.</param>
        /// <returns>The answer, its data part decrypted with the key; a refused filing too.</returns>
        /// <exception cref="ArgumentNullException">An argument is null.</exception>
        /// <exception cref="ObjectDisposedException"><paramref name="key"/> has been disposed.</exception>
        /// <exception cref="TolmaNetworkException">Sending failed (278 no connection, 279 no answer in time, 280 the proxy wants credentials, 281 a server failed, 271).</exception>
        /// <exception cref="TolmaDecodingException">The answer's data part did not decrypt (272 to 275).</exception>
        /// <exception cref="TolmaInputException">The answer had no data part (252, 253).</exception>
        /// <exception cref="TolmaHeapException">291: also a name that did not resolve, or an HTTP error status, in its message.</exception>
        public static Answer Transfer(byte[] document, SessionKey key)
        {
            byte[] xml = Document(document, "document");
            SecretBuffer bytes = Key(key).Bytes;
            int length = key.Length;
            CallStatus status = CallStatus.For("NivraTransfer");
            return new Answer(status.Take(Native.NivraTransfer(out status.Code, status.Message,
                ref status.MessageLength, xml, bytes, ref length)));
        }

        /// <summary>Reads the verdict in an answer document.</summary>
        /// <param name="answer">An answer document, as <see cref="Answer.Document"/> or as received.</param>
        /// <returns>The verdict of the first return-code block.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="answer"/> is null.</exception>
        /// <exception cref="FormatException">The answer has no return-code block, or its code is not a number.</exception>
        public static Verdict ReadVerdict(byte[] answer)
        {
            if (answer == null)
                throw new ArgumentNullException("answer");
            return VerdictReader.Read(answer);
        }

        /// <summary>Answers a transfer document with the fixed answer "validation not implemented", code 0 (NivraValidateVarnekXML). It validates nothing.</summary>
        /// <param name="document">A transfer document.</param>
        /// <returns>The fixed answer.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="document"/> is null.</exception>
        /// <exception cref="TolmaInputException">No &lt;/Datei&gt; in the document (254).</exception>
        public static byte[] Validate(byte[] document)
        {
            byte[] xml = Document(document, "document");
            CallStatus status = CallStatus.For("NivraValidateVarnekXML");
            return status.Take(Native.NivraValidateVarnekXML(out status.Code, status.Message,
                ref status.MessageLength, xml));
        }

        /// <summary>Makes an RSA 2048 transport key with a self-signed certificate whose subject holds the values given (MakeTransportKey). Blocks while the key is made.</summary>
        /// <param name="commonName">CN, 1 to 64 characters, or null.</param>
        /// <param name="email">emailAddress, ASCII, 1 to 128 characters, or null.</param>
        /// <param name="organisation">O, 1 to 64 characters, or null.</param>
        /// <param name="unit">OU, 1 to 64 characters, or null.</param>
        /// <param name="locality">L, 1 to 128 characters, or null.</param>
        /// <param name="country">C, two letters, or null.</param>
        /// <returns>The transport key; dispose of it to clear its private key.</returns>
        /// <exception cref="ArgumentException">A value holds a NUL or a character without an ISO-8859-15 byte.</exception>
        /// <exception cref="TolmaHeapException">The key or the certificate could not be made (291).</exception>
        public static TransportKey MakeTransportKey(string commonName = null, string email = null,
            string organisation = null, string unit = null, string locality = null, string country = null)
        {
            byte[][] values =
            {
                Iso885915.Terminated(commonName, "commonName", false), Iso885915.Terminated(email, "email", false),
                Iso885915.Terminated(organisation, "organisation", false), Iso885915.Terminated(unit, "unit", false),
                Iso885915.Terminated(locality, "locality", false), Iso885915.Terminated(country, "country", false)
            };
            CallStatus status = CallStatus.For("MakeTransportKey");
            SecretResultBlock privateKey = null;
            ResultBlock certificate = null;
            try
            {
                certificate = Native.MakeTransportKey(out status.Code, status.Message, ref status.MessageLength,
                    values[0], values[1], values[2], values[3], values[4], values[5], out privateKey);
                status.ThrowIfResultMissing(certificate);
                status.ThrowIfResultMissing(privateKey);
                string certificateText = Iso885915.GetString(certificate.ToArray());
                SecretBuffer secret = new SecretBuffer(privateKey.Length + 1);
                privateKey.CopyTo(secret);
                return new TransportKey(certificateText, secret);
            }
            finally
            {
                if (privateKey != null)
                    privateKey.Dispose();
                if (certificate != null)
                    certificate.Dispose();
            }
        }

        /// <summary>Decrypts the &lt;Nutzdaten&gt; payload of an answer that the service encrypted for a transport key (NivraDecodeVarnekXML_ND).</summary>
        /// <param name="answer">The answer document, as <see cref="Answer.Document"/> or as received.</param>
        /// <param name="transportKey">The transport key whose certificate the filing carried.</param>
        /// <returns>The answer with the plain payload between the unchanged markers.</returns>
        /// <exception cref="ArgumentNullException">An argument is null.</exception>
        /// <exception cref="ObjectDisposedException"><paramref name="transportKey"/> has been disposed.</exception>
        /// <exception cref="TolmaInputException">The answer has no payload (261, 262).</exception>
        /// <exception cref="TolmaDecodingException">The payload does not decode or decrypt with this key (272 to 275).</exception>
        public static byte[] OpenPayload(byte[] answer, TransportKey transportKey)
        {
            byte[] xml = Document(answer, "answer");
            if (transportKey == null)
                throw new ArgumentNullException("transportKey");
            byte[] certificate = Iso885915.Terminated(transportKey.Certificate, "transportKey", false);
            SecretBuffer privateKey = transportKey.PrivateKey;
            CallStatus status = CallStatus.For("NivraDecodeVarnekXML_ND");
            return status.Take(Native.NivraDecodeVarnekXML_ND(out status.Code, status.Message,
                ref status.MessageLength, xml, certificate, privateKey));
        }

        // A document for a call: a copy with a NUL behind it. A NUL inside
        // would cut the document on the C side without a word.
        static byte[] Document(byte[] document, string parameter)
        {
            if (document == null)
                throw new ArgumentNullException(parameter);
            int nul = Array.IndexOf(document, (byte)0);
            if (nul >= 0)
                throw new ArgumentException("the document holds a NUL byte at index "
                    + nul.ToString(CultureInfo.InvariantCulture), parameter);
            byte[] terminated = new byte[document.Length + 1];
            Buffer.BlockCopy(document, 0, terminated, 0, document.Length);
            return terminated;
        }

        static byte[] Required(string text, string parameter)
        {
            if (text == null)
                throw new ArgumentNullException(parameter);
            return Iso885915.Terminated(text, parameter, false);
        }

        static SessionKey Key(SessionKey key)
        {
            if (key == null)
                throw new ArgumentNullException("key");
            return key;
        }

        static string Number(int? value)
        {
            return value.HasValue ? value.Value.ToString(CultureInfo.InvariantCulture) : null;
        }

        static void AddSetting(List<byte[]> pairs, string name, string value, bool secret)
        {
            if (value == null)
                return;
            byte[] bytes = Iso885915.Terminated(value, name, secret);
            pairs.Add(Iso885915.Terminated(name, name, false));
            pairs.Add(bytes);
        }

        // Calls NivraInit with the name/value pairs, ended by a NULL, each
        // text pinned for the call.
        static void InitWith(List<byte[]> pairs)
        {
            IntPtr[] pointers = new IntPtr[pairs.Count + 1];
            GCHandle[] pins = new GCHandle[pairs.Count];
            try
            {
                for (int i = 0; i < pairs.Count; i++)
                {
                    pins[i] = GCHandle.Alloc(pairs[i], GCHandleType.Pinned);
                    pointers[i] = pins[i].AddrOfPinnedObject();
                }
                CallStatus status = CallStatus.For("NivraInit");
                Native.NivraInit(out status.Code, status.Message, ref status.MessageLength, pointers);
                status.ThrowIfFailed();
            }
            finally
            {
                foreach (GCHandle pin in pins)
                    if (pin.IsAllocated)
                        pin.Free();
            }
        }
    }
}
