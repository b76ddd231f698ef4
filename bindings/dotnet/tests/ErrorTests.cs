using System;
using System.Collections.Generic;
using System.IO;
using NUnit.Framework;

namespace Tolma.Tests
{
    // What a caller gets for bad input: the library's status as an exception
    // of its kind, or the binding's own argument errors before any call.
    [TestFixture]
    public sealed class ErrorTests
    {
        static TransportKey transportKey;

        [TestFixtureSetUp]
        public void MakeTransportKey()
        {
            transportKey = Library.MakeTransportKey(commonName: "Kühn Buchhaltung");
        }

        [TestFixtureTearDown]
        public void DisposeTransportKey()
        {
            transportKey.Dispose();
        }

        static byte[] Bytes(string text)
        {
            return Iso885915.GetBytes(text);
        }

        static IEnumerable<TestCaseData> LibraryFailures()
        {
            // name, call, exception class, status, function, message
            yield return Case("no data part", () => Library.Build(Bytes("<Anmeldung/>"), "Meldung", "Monatsbericht",
                    "send-Auth", "482913706", "48213", FilingTests.Supplier),
                typeof(TolmaInputException), 252, "NivraMakeVarnekXML",
                "Im xml-Parameter konnte der Text '<DatenTeil>' nicht gefunden werden");
            yield return Case("data part not closed", () => Library.Build(Bytes("<DatenTeil>48213"), "Meldung",
                    "Monatsbericht", "send-Auth", "482913706", "48213", FilingTests.Supplier),
                typeof(TolmaInputException), 253, "NivraMakeVarnekXML",
                "Im xml-Parameter konnte der Text '</DatenTeil>' nicht gefunden werden");
            yield return Case("markup in a header value", () => Library.Build(FilingTests.Data, "Meldung",
                    "<Monatsbericht>", "send-Auth", "482913706", "48213", FilingTests.Supplier),
                typeof(TolmaInputException), 251, "NivraMakeVarnekXML", "datenart darf weder '<' noch '&' enthalten");
            yield return Case("validating no transfer document", () => Library.Validate(FilingTests.Data),
                typeof(TolmaInputException), 254, "NivraValidateVarnekXML",
                "Im xml-Parameter konnte der Text '</Datei>' nicht gefunden werden");
            yield return Case("sealing no transfer document", () => Library.Seal(FilingTests.Data, new SessionKey()),
                typeof(TolmaInputException), 255, "MakeVarnekXML",
                "Im xml-Parameter konnte der Text '<DatenLieferant>' nicht gefunden werden");
            yield return Case("signing with a key Seal did not make",
                () => Library.SignUser(FilingTests.Build(), new SessionKey()),
                typeof(TolmaInputException), 251, "EncodeSigUser", "keylen != 24");
            yield return Case("opening an answer without payload",
                () => Library.OpenPayload(Bytes("<RC></RC><DatenTeil></DatenTeil>"), transportKey),
                typeof(TolmaInputException), 261, "NivraDecodeVarnekXML_ND",
                "Im xml-Parameter konnte der Text '<Nutzdaten>' nicht gefunden werden");
            yield return Case("a payload that is no Base64",
                () => Library.OpenPayload(Bytes("<Nutzdaten>@@@@</Nutzdaten>"), transportKey),
                typeof(TolmaDecodingException), 272, "NivraDecodeVarnekXML_ND",
                "Fehler bei der BASE64-Decodierung des Strings");
        }

        static TestCaseData Case(string name, TestDelegate call, Type kind, int status, string function,
            string message)
        {
            return new TestCaseData(call, kind, status, function, message).SetName("LibraryFailure: " + name);
        }

        [TestCaseSource("LibraryFailures")]
        public void ALibraryFailureIsTheExceptionOfItsKindWithStatusAndMessage(TestDelegate call, Type kind,
            int status, string function, string message)
        {
            TolmaException error = Assert.Throws(kind, call) as TolmaException;
            Assert.That(error.Status, Is.EqualTo(status));
            Assert.That(error.Function, Is.EqualTo(function));
            Assert.That(error.LibraryMessage, Is.EqualTo(message));
        }

        // The bounds of each kind, and codes of none.
        [TestCase(251, typeof(TolmaInputException))]
        [TestCase(262, typeof(TolmaInputException))]
        [TestCase(270, typeof(TolmaNetworkException))]
        [TestCase(271, typeof(TolmaNetworkException))]
        [TestCase(272, typeof(TolmaDecodingException))]
        [TestCase(275, typeof(TolmaDecodingException))]
        [TestCase(276, typeof(TolmaNetworkException))]
        [TestCase(281, typeof(TolmaNetworkException))]
        [TestCase(291, typeof(TolmaHeapException))]
        [TestCase(250, typeof(TolmaException))]
        [TestCase(263, typeof(TolmaException))]
        [TestCase(282, typeof(TolmaException))]
        [TestCase(290, typeof(TolmaException))]
        [TestCase(292, typeof(TolmaException))]
        public void EachStatusHasTheClassOfItsKind(int status, Type kind)
        {
            Assert.That(TolmaException.ForStatus("NivraTransfer", status, "Unbenannter Fehler"), Is.InstanceOf(kind));
            Assert.That(TolmaException.ForStatus("NivraTransfer", status, "Unbenannter Fehler").GetType(),
                Is.EqualTo(kind));
        }

        // U+00A4 is in Latin-1, not in ISO-8859-15; a NUL would cut the text.
        [TestCase("Gebrüder K\u0100hn", "U+0100 at index 10")]
        [TestCase("Kühn \u00A4 Söhne", "U+00A4 at index 5")]
        [TestCase("Kühn \uD83D\uDE00", "U+1F600 at index 5")]
        [TestCase("Kühn\0Söhne", "NUL character at index 4")]
        public void ATextWithoutIso885915BytesIsRefusedBeforeAnyCall(string supplier, string named)
        {
            string trace = Path.GetTempFileName();
            try
            {
                Library.Init(new Settings { TraceFile = trace, TraceLevel = 0 });
                ArgumentException error = Assert.Throws<ArgumentException>(() => FilingTests.Build(supplier));
                Assert.That(error.ParamName, Is.EqualTo("datenLieferant"));
                StringAssert.Contains(named, error.Message);
                FilingTests.Build();
                Library.Init(new Settings { TraceFile = "" });
                // One call of the library, the one that was let through.
                string[] calls = Array.FindAll(System.IO.File.ReadAllLines(trace),
                    line => line.EndsWith(":Aufruf: NivraMakeVarnekXML", StringComparison.Ordinal));
                Assert.That(calls.Length, Is.EqualTo(1));
            }
            finally
            {
                Library.Init(new Settings { TraceFile = "" });
                System.IO.File.Delete(trace);
            }
        }

        [Test]
        public void TheProxyPasswordIsInNoMessage()
        {
            const string password = "Mond-4821-L\u0101terne";
            ArgumentException error = Assert.Throws<ArgumentException>(
                () => Library.Init(new Settings { ProxyPassword = password }));
            Assert.That(error.ParamName, Is.EqualTo("ProxyPwd"));
            StringAssert.DoesNotContain("Mond", error.ToString());
            StringAssert.DoesNotContain("0101", error.ToString());
        }

        [Test]
        public void ADocumentWithANulByteIsRefused()
        {
            ArgumentException error = Assert.Throws<ArgumentException>(
                () => Library.Validate(new byte[] { 0x3C, 0x00, 0x3E }));
            Assert.That(error.ParamName, Is.EqualTo("document"));
        }
    }
}
