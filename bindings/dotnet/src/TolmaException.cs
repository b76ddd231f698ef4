using System;
using System.Globalization;

namespace Tolma
{
    /// <summary>
    /// A call of the library that reported a status other than 0, with that
    /// status and the library's message. The subclasses tell the kinds apart;
    /// a status of no kind of its own comes as this class.
    /// </summary>
    /// <remarks>
    /// A refused filing is no exception: it is an <see cref="Answer"/> whose
    /// <see cref="Answer.Verdict"/> says so.
    /// </remarks>
    public class TolmaException : Exception
    {
        readonly string function;
        readonly int status;
        readonly string libraryMessage;

        /// <summary>Makes the exception for a failed call.</summary>
        /// <param name="function">The library's function that failed, e.g. "NivraTransfer".</param>
        /// <param name="status">Its status code.</param>
        /// <param name="libraryMessage">Its message.</param>
        public TolmaException(string function, int status, string libraryMessage)
            : base(string.Format(CultureInfo.InvariantCulture, "{0}: {1}: {2}", function, status, libraryMessage))
        {
            this.function = function;
            this.status = status;
            this.libraryMessage = libraryMessage;
        }

        /// <summary>The library's function that failed, e.g. "NivraTransfer".</summary>
        public string Function
        {
            get { return function; }
        }

        /// <summary>The status code the library reported (251 to 291).</summary>
        public int Status
        {
            get { return status; }
        }

        /// <summary>The library's message, in German.</summary>
        public string LibraryMessage
        {
            get { return libraryMessage; }
        }

        // The exception of the kind that status belongs to.
        internal static TolmaException ForStatus(string function, int status, string message)
        {
            if (status >= 251 && status <= 262)
                return new TolmaInputException(function, status, message);
            if (status >= 272 && status <= 275)
                return new TolmaDecodingException(function, status, message);
            if (status >= 270 && status <= 281)
                return new TolmaNetworkException(function, status, message);
            if (status == 291)
                return new TolmaHeapException(function, status, message);
            return new TolmaException(function, status, message);
        }
    }

    /// <summary>
    /// An invalid argument or input document (status 251 to 262): fix the
    /// call or the input; repeating it will not help.
    /// </summary>
    public class TolmaInputException : TolmaException
    {
        /// <summary>Makes the exception for a failed call.</summary>
        /// <param name="function">The library's function that failed.</param>
        /// <param name="status">Its status code.</param>
        /// <param name="libraryMessage">Its message.</param>
        public TolmaInputException(string function, int status, string libraryMessage)
            : base(function, status, libraryMessage)
        {
        }
    }

    /// <summary>
    /// A failure to send a filing or to reach the clearing servers (status
    /// 270 to 281, but for 272 to 275): mostly passing; retry later.
    /// </summary>
    /// <remarks>
    /// A send that failed after the document went out (279, 281) does not
    /// prove that the service did not receive it.
    /// </remarks>
    public class TolmaNetworkException : TolmaException
    {
        /// <summary>Makes the exception for a failed call.</summary>
        /// <param name="function">The library's function that failed.</param>
        /// <param name="status">Its status code.</param>
        /// <param name="libraryMessage">Its message.</param>
        public TolmaNetworkException(string function, int status, string libraryMessage)
            : base(function, status, libraryMessage)
        {
        }
    }

    /// <summary>
    /// An encrypted part that could not be decoded or decrypted (status 272 to
    /// 275): a wrong key or certificate, or a damaged answer.
    /// </summary>
    public class TolmaDecodingException : TolmaException
    {
        /// <summary>Makes the exception for a failed call.</summary>
        /// <param name="function">The library's function that failed.</param>
        /// <param name="status">Its status code.</param>
        /// <param name="libraryMessage">Its message.</param>
        public TolmaDecodingException(string function, int status, string libraryMessage)
            : base(function, status, libraryMessage)
        {
        }
    }

    /// <summary>
    /// Status 291: an exhausted heap, or another failure without a code of
    /// its own (no random key, a network error text, a part that could not be
    /// encrypted); <see cref="TolmaException.LibraryMessage"/> says which.
    /// </summary>
    public class TolmaHeapException : TolmaException
    {
        /// <summary>Makes the exception for a failed call.</summary>
        /// <param name="function">The library's function that failed.</param>
        /// <param name="status">Its status code.</param>
        /// <param name="libraryMessage">Its message.</param>
        public TolmaHeapException(string function, int status, string libraryMessage)
            : base(function, status, libraryMessage)
        {
        }
    }
}
