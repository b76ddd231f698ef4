using System;

namespace Tolma
{
    // The three status arguments of one call, fresh for each call, so that
    // calls on several threads share nothing.
    internal sealed class CallStatus
    {
        const int MessageSize = 1024;
        const int HeapFailure = 291;

        readonly string function;
        internal int Code = -1;
        internal readonly byte[] Message = new byte[MessageSize];
        internal int MessageLength = MessageSize;

        CallStatus(string function)
        {
            this.function = function;
        }

        // The status arguments for a call of function; makes sure first that
        // the library loaded is one of the major version this binding knows.
        internal static CallStatus For(string function)
        {
            LibraryCheck.Ensure();
            return new CallStatus(function);
        }

        internal void ThrowIfFailed()
        {
            if (Code != 0)
                throw TolmaException.ForStatus(function, Code, MessageText());
        }

        // The text of result after a call: freed whatever happens, the empty
        // text of a failed call too.
        internal byte[] Take(LibraryBlock result)
        {
            using (result)
            {
                ThrowIfResultMissing(result);
                return result.ToArray();
            }
        }

        // Throws for a failed call, and for a success without a result,
        // which the library never reports.
        internal void ThrowIfResultMissing(LibraryBlock result)
        {
            ThrowIfFailed();
            if (result == null || result.IsInvalid)
                throw new TolmaException(function, HeapFailure, "the library reported success but returned no text");
        }

        // The message up to its NUL; Latin-1, so each byte is its character.
        string MessageText()
        {
            int end = Array.IndexOf(Message, (byte)0);
            char[] characters = new char[end < 0 ? Message.Length : end];
            for (int i = 0; i < characters.Length; i++)
                characters[i] = (char)Message[i];
            return new string(characters);
        }
    }
}
