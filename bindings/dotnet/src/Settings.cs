namespace Tolma
{
    /// <summary>
    /// Settings for <see cref="Library.Init"/>. Only the properties that are
    /// set (not null) are passed, in the order of this class; the others keep
    /// the value the library has. The empty text clears a setting.
    /// </summary>
    public sealed class Settings
    {
        /// <summary>"ProxyServer": the HTTP proxy for every exchange (a host name or address, a port may follow).</summary>
        public string ProxyServer { get; set; }

        /// <summary>"ProxyPort": the proxy's port.</summary>
        public int? ProxyPort { get; set; }

        /// <summary>"ProxyUser": the user name for the proxy.</summary>
        public string ProxyUser { get; set; }

        /// <summary>"ProxyPwd": the proxy password. A secret: no message of the binding shows it.</summary>
        public string ProxyPassword { get; set; }

        /// <summary>"TraceFile": the trace file, truncated when opened; the empty text closes it.</summary>
        public string TraceFile { get; set; }

        /// <summary>"TraceLevel": 0 the call trace, 9 or more also whole documents, -1 nothing.</summary>
        public int? TraceLevel { get; set; }

        /// <summary>"TargetIP": the host of a single target used instead of the built-in servers.</summary>
        public string TargetIP { get; set; }

        /// <summary>"TargetFile": the request path of that target, beginning with "/".</summary>
        public string TargetFile { get; set; }

        /// <summary>"TargetPort": the port of that target; 0 switches the single target off.</summary>
        public int? TargetPort { get; set; }
    }
}
