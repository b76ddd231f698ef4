using System;
using System.Collections.Generic;
using System.Globalization;

namespace Tolma
{
    // Reads the verdict of an answer by plain text search, as the library
    // reads documents and as the command-line tool reads verdicts: the first
    // <RC>...</RC> block; in it <Rueckgabe> with <Code> and <Text>, then each
    // <Stack> behind it with the same two. A code is an integer, blanks
    // around it dropped; a text has the five predefined entities resolved;
    // either element may be empty (<Text/>).
    internal static class VerdictReader
    {
        const StringComparison Ordinal = StringComparison.Ordinal;
        static readonly char[] Blanks = { ' ', '\t', '\r', '\n' };
        static readonly string[,] Entities =
            { { "&amp;", "&" }, { "&lt;", "<" }, { "&gt;", ">" }, { "&quot;", "\"" }, { "&apos;", "'" } };

        internal static Verdict Read(byte[] answer)
        {
            // One character per byte, so positions are those of the bytes.
            string text = Iso885915.GetString(answer);
            int blockStart = text.IndexOf("<RC>", Ordinal);
            int blockEnd = blockStart < 0 ? -1 : text.IndexOf("</RC>", blockStart, Ordinal);
            if (blockEnd < 0)
                throw new FormatException("the answer has no return-code block <RC>");
            string content;
            int next;
            if (!ElementContent(text, blockStart, blockEnd, "Rueckgabe", out content, out next))
                throw new FormatException("the answer's return-code block has no <Rueckgabe>");
            VerdictEntry result = ReadEntry(content, "return code");
            List<VerdictEntry> stack = new List<VerdictEntry>();
            while (ElementContent(text, next, blockEnd, "Stack", out content, out next))
                stack.Add(ReadEntry(content, "code of a <Stack> entry"));
            return new Verdict(result, stack);
        }

        static VerdictEntry ReadEntry(string element, string what)
        {
            string content;
            int end;
            string code = ElementContent(element, 0, element.Length, "Code", out content, out end)
                ? content.Trim(Blanks) : "";
            string text = ElementContent(element, 0, element.Length, "Text", out content, out end)
                ? ResolveEntities(content) : "";
            int value;
            if (!IsInteger(code) || !int.TryParse(code, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out value))
                throw new FormatException("the answer's " + what + " is not a number: '" + code + "'");
            return new VerdictEntry(value, text);
        }

        // An optional minus and at least one digit, nothing else.
        static bool IsInteger(string text)
        {
            int digits = text.StartsWith("-", Ordinal) ? 1 : 0;
            if (text.Length == digits)
                return false;
            for (int i = digits; i < text.Length; i++)
                if (text[i] < '0' || text[i] > '9')
                    return false;
            return true;
        }

        // The content of the first <name>...</name> (or <name/>) in
        // text[from, to), and the position behind it.
        static bool ElementContent(string text, int from, int to, string name, out string content, out int end)
        {
            string open = "<" + name + ">";
            string close = "</" + name + ">";
            string empty = "<" + name + "/>";
            int openAt = Found(text.IndexOf(open, from, Ordinal));
            int emptyAt = Found(text.IndexOf(empty, from, Ordinal));
            content = null;
            end = from;
            if (emptyAt < to && emptyAt < openAt)
            {
                content = "";
                end = emptyAt + empty.Length;
                return true;
            }
            if (openAt >= to)
                return false;
            int begin = openAt + open.Length;
            int closeAt = text.IndexOf(close, begin, Ordinal);
            if (closeAt < 0 || closeAt + close.Length > to)
                return false;
            content = text.Substring(begin, closeAt - begin);
            end = closeAt + close.Length;
            return true;
        }

        static int Found(int index)
        {
            return index < 0 ? int.MaxValue : index;
        }

        static string ResolveEntities(string text)
        {
            if (text.IndexOf('&') < 0)
                return text;
            System.Text.StringBuilder resolved = new System.Text.StringBuilder(text.Length);
            for (int at = 0; at < text.Length; at++)
            {
                int entity = -1;
                if (text[at] == '&')
                    for (int i = 0; i < Entities.GetLength(0) && entity < 0; i++)
                        if (string.CompareOrdinal(text, at, Entities[i, 0], 0, Entities[i, 0].Length) == 0)
                            entity = i;
                if (entity < 0)
                {
                    resolved.Append(text[at]);
                }
                else
                {
                    resolved.Append(Entities[entity, 1]);
                    at += Entities[entity, 0].Length - 1;
                }
            }
            return resolved.ToString();
        }
    }
}
