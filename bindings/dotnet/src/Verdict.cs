using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Globalization;

namespace Tolma
{
    /// <summary>
    /// The service's verdict on a filing, from the return-code block of its
    /// answer: a code (0: accepted), its text and the findings behind it.
    /// </summary>
    public sealed class Verdict
    {
        readonly VerdictEntry result;
        readonly ReadOnlyCollection<VerdictEntry> stack;

        internal Verdict(VerdictEntry result, IList<VerdictEntry> stack)
        {
            this.result = result;
            this.stack = new ReadOnlyCollection<VerdictEntry>(stack);
        }

        /// <summary>The return code: 0 when the filing was accepted, another number when it was refused.</summary>
        public int Code
        {
            get { return result.Code; }
        }

        /// <summary>The reason, in German.</summary>
        public string Text
        {
            get { return result.Text; }
        }

        /// <summary>The findings behind the verdict, each with a code and a text, in the answer's order.</summary>
        public ReadOnlyCollection<VerdictEntry> Stack
        {
            get { return stack; }
        }

        /// <summary>Whether the service accepted the filing (code 0).</summary>
        public bool Accepted
        {
            get { return result.Code == 0; }
        }

        /// <summary>The code and the text, e.g. "30: Die Meldung wurde abgelehnt: ...".</summary>
        /// <returns>The code and the text.</returns>
        public override string ToString()
        {
            return result.ToString();
        }
    }

    /// <summary>One code with its text in a verdict.</summary>
    public sealed class VerdictEntry
    {
        readonly int code;
        readonly string text;

        internal VerdictEntry(int code, string text)
        {
            this.code = code;
            this.text = text;
        }

        /// <summary>The code.</summary>
        public int Code
        {
            get { return code; }
        }

        /// <summary>The text (empty when the answer has none).</summary>
        public string Text
        {
            get { return text; }
        }

        /// <summary>The code and the text, e.g. "3012: Summe der Positionen stimmt nicht".</summary>
        /// <returns>The code and the text.</returns>
        public override string ToString()
        {
            return code.ToString(CultureInfo.InvariantCulture) + ": " + text;
        }
    }
}
