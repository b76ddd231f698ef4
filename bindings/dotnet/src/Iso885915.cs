using System;
using System.Globalization;

namespace Tolma
{
    /// <summary>
    /// Strict conversion between text and ISO-8859-15 bytes, the encoding of
    /// every document the library takes and returns.
    /// </summary>
    /// <remarks>
    /// ISO-8859-15 is Latin-1 with eight positions changed (0xA4 is the euro
    /// sign, for one). A character without an ISO-8859-15 byte is an error,
    /// never a silent "?". The conversion needs no code-page support of the
    /// runtime, which .NET (Core) lacks without an extra package.
    /// </remarks>
    public static class Iso885915
    {
        // The eight positions in which ISO-8859-15 differs from Latin-1, and
        // the characters it has there.
        static readonly byte[] ChangedBytes = { 0xA4, 0xA6, 0xA8, 0xB4, 0xB8, 0xBC, 0xBD, 0xBE };
        static readonly char[] ChangedCharacters =
            { '\u20AC', '\u0160', '\u0161', '\u017D', '\u017E', '\u0152', '\u0153', '\u0178' };

        /// <summary>Converts <paramref name="text"/> to ISO-8859-15 bytes.</summary>
        /// <param name="text">The text; every character must have an ISO-8859-15 byte.</param>
        /// <returns>One byte per character.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="text"/> is null.</exception>
        /// <exception cref="ArgumentException">A character has no ISO-8859-15 byte; the message names it and its index.</exception>
        public static byte[] GetBytes(string text)
        {
            if (text == null)
                throw new ArgumentNullException("text");
            byte[] bytes = new byte[text.Length];
            Encode(text, bytes, "text", false);
            return bytes;
        }

        /// <summary>Converts ISO-8859-15 bytes to text.</summary>
        /// <param name="bytes">The bytes; every byte has a character.</param>
        /// <returns>One character per byte.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="bytes"/> is null.</exception>
        public static string GetString(byte[] bytes)
        {
            if (bytes == null)
                throw new ArgumentNullException("bytes");
            return GetString(bytes, 0, bytes.Length);
        }

        /// <summary>Converts a range of ISO-8859-15 bytes to text.</summary>
        /// <param name="bytes">The bytes.</param>
        /// <param name="index">The first byte to convert.</param>
        /// <param name="count">The number of bytes to convert.</param>
        /// <returns>One character per byte.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="bytes"/> is null.</exception>
        /// <exception cref="ArgumentOutOfRangeException">The range does not lie within <paramref name="bytes"/>.</exception>
        public static string GetString(byte[] bytes, int index, int count)
        {
            if (bytes == null)
                throw new ArgumentNullException("bytes");
            if (index < 0 || count < 0 || count > bytes.Length - index)
                throw new ArgumentOutOfRangeException("count", "the range does not lie within the array");
            char[] characters = new char[count];
            for (int i = 0; i < count; i++)
            {
                byte b = bytes[index + i];
                int changed = Array.IndexOf(ChangedBytes, b);
                characters[i] = changed < 0 ? (char)b : ChangedCharacters[changed];
            }
            return new string(characters);
        }

        // A text value for a call: its ISO-8859-15 bytes and a NUL behind
        // them, or null for null. A NUL inside would cut the text on the C
        // side, so it is refused like a character without a byte. A secret
        // value (the proxy password) is not quoted in the message.
        internal static byte[] Terminated(string text, string parameter, bool secret)
        {
            if (text == null)
                return null;
            byte[] bytes = new byte[text.Length + 1];
            Encode(text, bytes, parameter, secret);
            int nul = Array.IndexOf(bytes, (byte)0, 0, text.Length);
            if (nul >= 0)
                throw new ArgumentException(secret ? "the value holds a NUL character"
                    : "the value holds a NUL character at index " + nul.ToString(CultureInfo.InvariantCulture), parameter);
            return bytes;
        }

        // Writes the bytes of text into the start of bytes.
        static void Encode(string text, byte[] bytes, string parameter, bool secret)
        {
            for (int i = 0; i < text.Length; i++)
            {
                char c = text[i];
                int changed = Array.IndexOf(ChangedCharacters, c);
                if (changed >= 0)
                    bytes[i] = ChangedBytes[changed];
                else if (c < 0x100 && Array.IndexOf(ChangedBytes, (byte)c) < 0)
                    bytes[i] = (byte)c;
                else
                    throw new ArgumentException(Unencodable(text, i, secret), parameter);
            }
        }

        static string Unencodable(string text, int index, bool secret)
        {
            if (secret)
                return "the value holds a character that has no ISO-8859-15 byte";
            int codePoint = char.IsSurrogatePair(text, index) ? char.ConvertToUtf32(text, index) : text[index];
            return string.Format(CultureInfo.InvariantCulture,
                "the character U+{0:X4} at index {1} has no ISO-8859-15 byte", codePoint, index);
        }
    }
}
