using System;
using System.Reflection;
using NUnit.Framework;

namespace Tolma.Tests
{
    // The binding's own rules: the ISO-8859-15 table, the reading of a
    // verdict, the version.
    [TestFixture]
    public sealed class TextTests
    {
        [Test]
        public void EveryByteHasOneCharacterAndBack()
        {
            byte[] all = new byte[256];
            for (int i = 0; i < all.Length; i++)
                all[i] = (byte)i;
            Assert.That(Iso885915.GetBytes(Iso885915.GetString(all)), Is.EqualTo(all));
            // The eight positions in which ISO-8859-15 differs from Latin-1.
            Assert.That(Iso885915.GetString(new byte[] { 0xA4, 0xA6, 0xA8, 0xB4, 0xB8, 0xBC, 0xBD, 0xBE, 0xFC }),
                Is.EqualTo("€ŠšŽžŒœŸü"));
        }

        // The Latin-1 characters the eight positions replaced, and others
        // without a byte.
        [TestCase("\u00A4")]
        [TestCase("\u00A6")]
        [TestCase("\u00A8")]
        [TestCase("\u00B4")]
        [TestCase("\u00B8")]
        [TestCase("\u00BC")]
        [TestCase("\u00BD")]
        [TestCase("\u00BE")]
        [TestCase("\u0100")]
        [TestCase("\u2013")]
        public void ACharacterWithoutAByteIsRefused(string character)
        {
            Assert.Throws<ArgumentException>(() => Iso885915.GetBytes("Kühn " + character));
        }

        const string Refusal =
            "<RC><Rueckgabe><Code>30</Code><Text>Die Meldung wurde abgelehnt: Pr\u00fcfung der Summen fehlgeschlagen" +
            "</Text></Rueckgabe><Stack><Code>3012</Code><Text>Summe der Positionen stimmt nicht</Text></Stack></RC>";

        static Verdict Read(string answer)
        {
            return Library.ReadVerdict(Iso885915.GetBytes(answer));
        }

        [Test]
        public void AVerdictIsReadFromTheFirstReturnCodeBlock()
        {
            Verdict verdict = Read("<Varnek><TransferHeader>" + Refusal +
                "<RC><Rueckgabe><Code>0</Code><Text/></Rueckgabe></RC></TransferHeader><DatenTeil></DatenTeil></Varnek>");
            Assert.That(verdict.Code, Is.EqualTo(30));
            Assert.That(verdict.Accepted, Is.False);
            Assert.That(verdict.Text, Is.EqualTo("Die Meldung wurde abgelehnt: Prüfung der Summen fehlgeschlagen"));
            Assert.That(verdict.Stack.Count, Is.EqualTo(1));
            Assert.That(verdict.Stack[0].ToString(), Is.EqualTo("3012: Summe der Positionen stimmt nicht"));
        }

        [Test]
        public void CodesAreTrimmedAndTextsHaveTheirEntitiesResolved()
        {
            Verdict verdict = Read("<RC><Rueckgabe><Code>\r\n 0\t</Code>" +
                "<Text>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &amp;amp; &#252; &unknown; €</Text></Rueckgabe>" +
                "<Stack><Code>-7</Code><Text/></Stack><Stack><Code>12</Code><Text>zwei</Text></Stack></RC>" +
                "<Stack><Code>1</Code><Text>behind the block</Text></Stack>");
            Assert.That(verdict.Accepted, Is.True);
            Assert.That(verdict.Text, Is.EqualTo("<a> & \"b\" 'c' &amp; &#252; &unknown; €"));
            Assert.That(verdict.Stack.Count, Is.EqualTo(2));
            Assert.That(verdict.Stack[0].Code, Is.EqualTo(-7));
            Assert.That(verdict.Stack[0].Text, Is.EqualTo(""));
            Assert.That(verdict.Stack[1].Code, Is.EqualTo(12));
            Assert.That(verdict.Stack[1].Text, Is.EqualTo("zwei"));
        }

        [TestCase("<Varnek><DatenTeil></DatenTeil></Varnek>", TestName = "no block")]
        [TestCase("<RC><Rueckgabe><Code>0</Code></Rueckgabe>", TestName = "a block not closed")]
        [TestCase("<RC><Stack><Code>0</Code></Stack></RC>", TestName = "no Rueckgabe")]
        [TestCase("<RC><Rueckgabe/></RC>", TestName = "an empty Rueckgabe")]
        [TestCase("<RC><Rueckgabe><Code>0</Code></RC></Rueckgabe>", TestName = "Rueckgabe closed behind the block")]
        [TestCase("<RC><Rueckgabe><Text>angenommen</Text></Rueckgabe></RC>", TestName = "no code")]
        [TestCase("<RC><Rueckgabe><Code>0x1E</Code></Rueckgabe></RC>", TestName = "a code that is no integer")]
        [TestCase("<RC><Rueckgabe><Code>+1</Code></Rueckgabe></RC>", TestName = "a code with a plus")]
        [TestCase("<RC><Rueckgabe><Code>2147483648</Code></Rueckgabe></RC>", TestName = "a code too large")]
        [TestCase("<RC><Rueckgabe><Code>0</Code></Rueckgabe><Stack><Code>x</Code></Stack></RC>",
            TestName = "a stack code that is no integer")]
        public void AnAnswerWithoutAReadableVerdictIsAFormatError(string answer)
        {
            Assert.Throws<FormatException>(() => Read(answer));
        }

        [Test]
        public void TheVersionIsTheLibrarysProjectVersion()
        {
            string version = ClearingService.Environment("TOLMA_VERSION");
            Assert.That(Library.BindingVersion, Is.EqualTo(version));
            Assembly binding = typeof(Library).Assembly;
            Assert.That(binding.GetName().Version.ToString(3), Is.EqualTo(version));
            AssemblyInformationalVersionAttribute informational = (AssemblyInformationalVersionAttribute)
                Attribute.GetCustomAttribute(binding, typeof(AssemblyInformationalVersionAttribute));
            Assert.That(informational.InformationalVersion, Is.EqualTo(version));
        }
    }
}
