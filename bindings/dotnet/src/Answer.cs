using System;

namespace Tolma
{
    /// <summary>
    /// The service's answer to a filing, as <see cref="Library.Transfer"/>
    /// returns it: the answer document with its data part decrypted, and the
    /// verdict written in it. A refused filing is an answer too.
    /// </summary>
    public sealed class Answer
    {
        readonly byte[] document;
        Verdict verdict;

        internal Answer(byte[] document)
        {
            this.document = document;
        }

        /// <summary>The answer document (ISO-8859-15 bytes), its data part decrypted.</summary>
        public byte[] Document
        {
            get { return document; }
        }

        /// <summary>The verdict, read from the document when first asked for (see <see cref="Library.ReadVerdict"/>).</summary>
        /// <exception cref="FormatException">The answer has no readable return-code block.</exception>
        public Verdict Verdict
        {
            get
            {
                if (verdict == null)
                    verdict = VerdictReader.Read(document);
                return verdict;
            }
        }
    }
}
