using System;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Net;
using System.Net.Sockets;
using System.Runtime.InteropServices;
using System.Threading;
using NUnit.Framework;

namespace Tolma.Tests
{
    // The local clearing service on 127.0.0.1 with a free port, started with
    // the binary and key the test's environment names, stopped with SIGTERM.
    sealed class ClearingService : IDisposable
    {
        const string Listening = "listening on 127.0.0.1:";
        const int SigTerm = 15;

        readonly Process process;
        readonly int port;

        internal ClearingService(string options)
        {
            ProcessStartInfo start = new ProcessStartInfo(Environment("TOLMA_CLEARING_SERVICE"),
                "--key \"" + Environment("TOLMA_RECIPIENT_KEY") + "\" --host 127.0.0.1 --port 0 " + options);
            start.UseShellExecute = false;
            start.RedirectStandardOutput = true;
            // Its notes on refused filings stay out of the test report.
            start.RedirectStandardError = true;
            process = Process.Start(start);
            string line = process.StandardOutput.ReadLine();
            if (line == null || !line.StartsWith(Listening, StringComparison.Ordinal))
            {
                // Without a line it has ended: what it said is all there.
                string said = line ?? process.StandardError.ReadToEnd();
                Dispose();
                throw new InvalidOperationException("the clearing service did not start: " + said);
            }
            port = int.Parse(line.Substring(Listening.Length), CultureInfo.InvariantCulture);
            // Whatever else it writes is read, so that it never waits on a full pipe.
            Drain(process.StandardOutput);
            Drain(process.StandardError);
        }

        static void Drain(TextReader output)
        {
            Thread drain = new Thread(() => output.ReadToEnd());
            drain.IsBackground = true;
            drain.Start();
        }

        internal int Port
        {
            get { return port; }
        }

        public void Dispose()
        {
            if (!process.HasExited)
            {
                kill(process.Id, SigTerm);
                if (!process.WaitForExit(10000))
                    process.Kill();
            }
            process.Dispose();
        }

        internal static string Environment(string name)
        {
            string value = System.Environment.GetEnvironmentVariable(name);
            if (string.IsNullOrEmpty(value))
                Assert.Fail(name + " is not set: run the tests through ctest");
            return value;
        }

        // A port on which nothing listens: free a moment ago.
        internal static int ClosedPort()
        {
            TcpListener listener = new TcpListener(IPAddress.Loopback, 0);
            listener.Start();
            int free = ((IPEndPoint)listener.LocalEndpoint).Port;
            listener.Stop();
            return free;
        }

        [DllImport("libc", SetLastError = true)]
        static extern int kill(int pid, int signal);
    }

    // The services the tests file with, started once for all of them.
    [SetUpFixture]
    public sealed class Services
    {
        static ClearingService accepting;
        static ClearingService refusing;

        internal static int AcceptingPort
        {
            get { return accepting.Port; }
        }

        internal static int RefusingPort
        {
            get { return refusing.Port; }
        }

        [SetUp]
        public void Start()
        {
            accepting = new ClearingService("");
            try
            {
                refusing = new ClearingService("--fault refuse");
            }
            catch
            {
                accepting.Dispose();
                accepting = null;
                throw;
            }
        }

        [TearDown]
        public void Stop()
        {
            if (accepting != null)
                accepting.Dispose();
            if (refusing != null)
                refusing.Dispose();
        }
    }
}
