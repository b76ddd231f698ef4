using System;
using System.Collections.Generic;
using System.IO;
using System.Threading;
using NUnit.Framework;

namespace Tolma.Tests
{
    // Filings through the binding against the local clearing service, the
    // way an application files.
    [TestFixture]
    public sealed class FilingTests
    {
        internal const string Supplier = "Gebrüder Kühn & Söhne OHG";
        internal const string Report =
            "<Monatsbericht version=\"3\" zeitraum=\"2026-11\">" +
            "<Position nr=\"1\"><Bemessung>48213.00</Bemessung><Betrag>9160.47</Betrag></Position>" +
            "</Monatsbericht>";
        internal static readonly byte[] Data =
            Iso885915.GetBytes("<Anmeldung><DatenTeil>" + Report + "</DatenTeil></Anmeldung>");

        internal static void Target(int port)
        {
            Library.Init(new Settings { TargetIP = "127.0.0.1", TargetPort = port, TargetFile = "/Varnek2/EMS" });
        }

        internal static byte[] Build(string supplier = Supplier, string transportKey = null)
        {
            return Library.Build(Data, verfahren: "Meldung", datenart: "Monatsbericht", vorgang: "send-Auth",
                testmerker: "482913706", herstellerId: "48213", datenLieferant: supplier, transportKey: transportKey);
        }

        // Seals, signs and sends a transfer document.
        internal static Answer File(byte[] document)
        {
            using (SessionKey key = new SessionKey())
            {
                byte[] sending = Library.Seal(document, key);
                return Library.Transfer(Library.SignUser(sending, key), key);
            }
        }

        static string Between(string text, string open, string close)
        {
            int start = text.IndexOf(open, StringComparison.Ordinal);
            Assert.That(start, Is.GreaterThanOrEqualTo(0), open + " in " + text);
            start += open.Length;
            int end = text.IndexOf(close, start, StringComparison.Ordinal);
            Assert.That(end, Is.GreaterThanOrEqualTo(0), close + " in " + text);
            return text.Substring(start, end - start);
        }

        [Test]
        public void AWholeFilingIsAcceptedAndWhatItSentArrivesUnchanged()
        {
            Target(Services.AcceptingPort);
            byte[] document = Build();
            StringAssert.Contains("<UserInfo>", Between(Iso885915.GetString(document), "<SigUser>", "</SigUser>"));
            Answer answer;
            using (SessionKey key = new SessionKey())
            {
                byte[] sending = Library.Seal(document, key);
                byte[] signed = Library.SignUser(sending, key);
                StringAssert.DoesNotContain("<UserInfo>", Between(Iso885915.GetString(signed), "<SigUser>", "</SigUser>"));
                answer = Library.Transfer(signed, key);
            }

            Assert.That(answer.Verdict.Accepted, Is.True);
            Assert.That(answer.Verdict.Code, Is.EqualTo(0));
            Assert.That(answer.Verdict.Text, Is.EqualTo("Die Daten wurden angenommen"));
            Assert.That(answer.Verdict.Stack.Count, Is.EqualTo(1));
            // The service echoes what it decrypted: the supplier (escaped)
            // and the content of the data part, both byte for byte.
            string receipt = Between(Iso885915.GetString(answer.Document), "<DatenTeil>", "</DatenTeil>");
            StringAssert.Contains("<DatenLieferant>Gebrüder Kühn &amp; Söhne OHG</DatenLieferant>", receipt);
            StringAssert.Contains("<Eingang>" + Report + "</Eingang>", receipt);
        }

        [Test]
        public void ATransportKeyOpensThePayloadOfItsFiling()
        {
            Target(Services.AcceptingPort);
            // The supplier with characters that Latin-1 lacks, through the
            // whole round trip.
            const string supplier = "Šimek & Kühn € Partner";
            const string notice = "<Nutzdaten><Mitteilung><Betreff>Monatsbericht verbucht</Betreff>" +
                "<Text>Die Meldung von Šimek &amp; Kühn € Partner wurde verbucht.</Text></Mitteilung></Nutzdaten>";
            using (TransportKey key = Library.MakeTransportKey("Kühn Buchhaltung", "buchhaltung@example.invalid",
                Supplier, null, null, "DE"))
            {
                Answer answer = File(Build(supplier, key.Certificate));
                Assert.That(answer.Verdict.Accepted, Is.True);
                StringAssert.Contains(notice, Iso885915.GetString(Library.OpenPayload(answer.Document, key)));

                // The private key as stored and read back opens it too; it
                // shows nowhere.
                byte[] stored = key.CopyPrivateKey();
                string privateKey = Iso885915.GetString(stored);
                StringAssert.StartsWith("MII", privateKey);
                StringAssert.DoesNotContain(privateKey.Substring(0, 40), key.ToString());
                using (TransportKey restored = new TransportKey(key.Certificate, stored))
                    StringAssert.Contains(notice, Iso885915.GetString(Library.OpenPayload(answer.Document, restored)));

                key.Dispose();
                Assert.Throws<ObjectDisposedException>(() => Library.OpenPayload(answer.Document, key));
                Assert.Throws<ObjectDisposedException>(() => key.CopyPrivateKey());
            }
        }

        [Test]
        public void ARefusedFilingIsAnAnswerWithItsVerdict()
        {
            Target(Services.RefusingPort);
            Verdict verdict = File(Build()).Verdict;
            Assert.That(verdict.Accepted, Is.False);
            Assert.That(verdict.Code, Is.EqualTo(30));
            Assert.That(verdict.Text, Is.EqualTo("Die Meldung wurde abgelehnt: Prüfung der Summen fehlgeschlagen"));
            Assert.That(verdict.Stack.Count, Is.EqualTo(1));
            Assert.That(verdict.Stack[0].Code, Is.EqualTo(3012));
            Assert.That(verdict.Stack[0].Text, Is.EqualTo("Summe der Positionen stimmt nicht"));
        }

        [Test]
        public void AClosedPortIsTheNetworkExceptionWith278()
        {
            Target(ClearingService.ClosedPort());
            byte[] document = Build();
            TolmaNetworkException error = Assert.Throws<TolmaNetworkException>(() => File(document));
            Assert.That(error.Status, Is.EqualTo(278));
            Assert.That(error.Function, Is.EqualTo("NivraTransfer"));
            Assert.That(error.LibraryMessage, Is.EqualTo("Zu den Servern konnte keine Verbindung aufgebaut werden"));
            Assert.That(error.Message,
                Is.EqualTo("NivraTransfer: 278: Zu den Servern konnte keine Verbindung aufgebaut werden"));
        }

        [Test]
        public void ValidateGivesTheFixedAnswer()
        {
            Verdict verdict = Library.ReadVerdict(Library.Validate(Build()));
            Assert.That(verdict.Code, Is.EqualTo(0));
            Assert.That(verdict.Text, Is.EqualTo("Die Validierung ist nicht implementiert"));
        }

        [Test]
        public void ASessionKeyIsRefusedOnceDisposedAndNeverShown()
        {
            byte[] document = Build();
            SessionKey key = new SessionKey();
            Assert.That(key.ToString(), Is.EqualTo("SessionKey (empty)"));
            byte[] sending = Library.Seal(document, key);
            Assert.That(key.ToString(), Is.EqualTo("SessionKey (set)"));
            key.Dispose();
            Assert.That(key.ToString(), Is.EqualTo("SessionKey (disposed)"));
            Assert.Throws<ObjectDisposedException>(() => Library.SignUser(sending, key));
            Assert.Throws<ObjectDisposedException>(() => Library.Transfer(sending, key));
            Assert.Throws<ObjectDisposedException>(() => Library.Seal(document, key));
        }

        [Test]
        public void FilingsOnSeveralThreadsAtOnceAreEachAccepted()
        {
            Target(Services.AcceptingPort);
            const int threads = 4, filings = 10;
            List<Exception> failures = new List<Exception>();
            int accepted = 0;
            List<Thread> workers = new List<Thread>();
            for (int t = 0; t < threads; t++)
            {
                Thread worker = new Thread(() =>
                {
                    try
                    {
                        for (int i = 0; i < filings; i++)
                            if (File(Build()).Verdict.Accepted)
                                Interlocked.Increment(ref accepted);
                    }
                    catch (Exception error)
                    {
                        lock (failures)
                            failures.Add(error);
                    }
                });
                worker.Start();
                workers.Add(worker);
            }
            foreach (Thread worker in workers)
                worker.Join();
            Assert.That(failures, Is.Empty);
            Assert.That(accepted, Is.EqualTo(threads * filings));
        }

        // At trace level 9 the library writes the address of every block it
        // hands out and of every FreeMemory. Each is given back by the call
        // that got it, on the paths that fail too, not later by a finaliser.
        [Test]
        public void EveryBlockTheLibraryHandsOutIsFreedAtOnce()
        {
            string trace = Path.GetTempFileName();
            try
            {
                Library.Init(new Settings { TraceFile = trace, TraceLevel = 9 });
                using (TransportKey key = Library.MakeTransportKey("Kühn Buchhaltung"))
                {
                    Target(Services.AcceptingPort);
                    Library.OpenPayload(File(Build(Supplier, key.Certificate)).Document, key);
                    Assert.Throws<TolmaInputException>(() => Library.OpenPayload(Build(), key));
                }
                Assert.Throws<TolmaInputException>(() => Library.Validate(Data));
                Target(ClearingService.ClosedPort());
                Assert.Throws<TolmaNetworkException>(() => File(Build()));
                Library.Init(new Settings { TraceFile = "", TraceLevel = 0 });

                HashSet<string> held = new HashSet<string>();
                int handedOut = 0;
                foreach (string line in Iso885915.GetString(System.IO.File.ReadAllBytes(trace)).Split('\n'))
                {
                    int colon = line.IndexOf(':');
                    string entry = colon == 6 ? line.Substring(colon + 1) : "";
                    if (entry.StartsWith("Aufruf: allocString ", StringComparison.Ordinal))
                    {
                        Assert.That(held.Add(entry.Substring(20)), Is.True, line);
                        handedOut++;
                    }
                    else if (entry.StartsWith("Aufruf: FreeMemory ", StringComparison.Ordinal))
                    {
                        Assert.That(held.Remove(entry.Substring(19)), Is.True, line);
                    }
                }
                Assert.That(handedOut, Is.GreaterThan(10));
                Assert.That(held, Is.Empty);
            }
            finally
            {
                Library.Init(new Settings { TraceFile = "", TraceLevel = 0 });
                System.IO.File.Delete(trace);
            }
        }

        // A leak of one result, one key or one message per filing would show
        // as several MiB over the loop.
        [Test]
        public void TwoThousandFilingsKeepTheProcessMemoryFlat()
        {
            Target(Services.AcceptingPort);
            FileTimes(200);
            long before = ResidentBytes();
            FileTimes(2000);
            long after = ResidentBytes();
            Assert.That(after - before, Is.LessThan(4L << 20), "resident bytes before " + before + ", after " + after);
        }

        static void FileTimes(int count)
        {
            for (int i = 0; i < count; i++)
                Assert.That(File(Build()).Verdict.Accepted, Is.True);
        }

        static long ResidentBytes()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            // statm: size, resident, ... in pages.
            string[] fields = System.IO.File.ReadAllText("/proc/self/statm").Split(' ');
            return long.Parse(fields[1]) * Environment.SystemPageSize;
        }
    }
}
