// Files a small monthly report with the clearing service at HOST:PORT
// through the tolma library, called by P/Invoke, and prints the service's
// verdict.
//
//   FileFiling HOST PORT
//
// "tolma" resolves to tolma.dll on Windows. On Linux Mono would look for
// libtolma.so, which only the development files install; FileFiling.exe.config,
// kept beside the program, maps it to the runtime name libtolma.so.1 (found
// through LD_LIBRARY_PATH or the system's library folders). Exit code: 0
// when every call succeeded and the service accepted the filing (verdict 0),
// 1 otherwise, 2 on wrong usage.
using System;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;

static class Tolma
{
    // The exports use the caller-cleans convention; the default (StdCall)
    // would unbalance the stack with the 32-bit Windows DLL. Texts go in
    // and out as NUL-terminated single-byte arrays, never as string, so
    // that the runtime converts nothing.
    const string Library = "tolma";
    const CallingConvention Convention = CallingConvention.Cdecl;

    [DllImport(Library, CallingConvention = Convention)]
    public static extern void NivraInit(out int status, [Out] byte[] message, ref int messageLength, IntPtr[] settings);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern IntPtr NivraMakeVarnekXML(out int status, [Out] byte[] message, ref int messageLength,
        byte[] xml, byte[] verfahren, byte[] datenart, byte[] vorgang, byte[] testmerker, byte[] herstellerid,
        byte[] datenLieferant, byte[] transportSchluessel);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern IntPtr MakeVarnekXML(out int status, [Out] byte[] message, ref int messageLength,
        byte[] xml, [Out] byte[] key, out int keyLength);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern IntPtr EncodeSigUser(out int status, [Out] byte[] message, ref int messageLength,
        byte[] xml, byte[] key, ref int keyLength);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern IntPtr NivraTransfer(out int status, [Out] byte[] message, ref int messageLength,
        byte[] xml, byte[] key, ref int keyLength);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern void FreeMemory(ref IntPtr pointer);
}

class Failure : Exception
{
    public Failure(string text) : base(text) { }
}

static class FileFiling
{
    // Documents are ISO-8859-15, the library's messages Latin-1. Every
    // character used here has the same byte in both; a text with one of the
    // eight characters in which they differ (the euro sign among them) needs
    // an ISO-8859-15 encoder. A character that has no byte is an error, not
    // the silent "?" of the default encoder.
    static readonly Encoding Latin1 = Encoding.GetEncoding("iso-8859-1",
        EncoderFallback.ExceptionFallback, DecoderFallback.ExceptionFallback);

    const string Supplier = "Gebrüder Kühn & Söhne OHG";
    const string Data =
        "<Anmeldung><DatenTeil><Monatsbericht version=\"3\" zeitraum=\"2026-11\">" +
        "<Position nr=\"1\"><Bemessung>48213.00</Bemessung><Betrag>9160.47</Betrag></Position>" +
        "</Monatsbericht></DatenTeil></Anmeldung>";

    // The status arguments of the calls.
    static int status;
    static readonly byte[] message = new byte[512];
    static int messageLength;

    // A NUL-terminated single-byte copy of text, or null for null.
    static byte[] Bytes(string text)
    {
        return text == null ? null : Latin1.GetBytes(text + "\0");
    }

    // Readies the status arguments for the next call: the message length is
    // an in/out argument.
    static void Fresh()
    {
        status = -1;
        Array.Clear(message, 0, message.Length);
        messageLength = message.Length;
    }

    static void CheckStatus(string step)
    {
        if (status == 0)
            return;
        int end = Array.IndexOf(message, (byte)0);
        string text = Latin1.GetString(message, 0, end < 0 ? message.Length : end);
        throw new Failure(step + ": status " + status + ": " + text);
    }

    // Copies the library's result, NUL included, so that it can be handed
    // to the next call as it is, and gives the library's block back.
    static byte[] Take(string step, IntPtr result)
    {
        try
        {
            CheckStatus(step);
            if (result == IntPtr.Zero)
                throw new Failure(step + ": no result");
            int length = 0;
            while (Marshal.ReadByte(result, length) != 0)
                length++;
            byte[] bytes = new byte[length + 1];
            Marshal.Copy(result, bytes, 0, length);
            return bytes;
        }
        finally
        {
            Tolma.FreeMemory(ref result);
        }
    }

    static void Init(params string[] pairs)
    {
        // A NULL-terminated array of pointers to NUL-terminated texts, in
        // unmanaged memory for the length of the call.
        IntPtr[] settings = new IntPtr[pairs.Length + 1];
        try
        {
            for (int i = 0; i < pairs.Length; i++)
            {
                byte[] bytes = Bytes(pairs[i]);
                settings[i] = Marshal.AllocHGlobal(bytes.Length);
                Marshal.Copy(bytes, 0, settings[i], bytes.Length);
            }
            Fresh();
            Tolma.NivraInit(out status, message, ref messageLength, settings);
            CheckStatus("NivraInit");
        }
        finally
        {
            foreach (IntPtr setting in settings)
                if (setting != IntPtr.Zero)
                    Marshal.FreeHGlobal(setting);
        }
    }

    static byte[] FileOnce(string host, string port)
    {
        Init("TargetIP", host, "TargetPort", port, "TargetFile", "/Varnek2/EMS");

        // No transport key (null): the answer carries no payload for one.
        Fresh();
        byte[] document = Take("NivraMakeVarnekXML", Tolma.NivraMakeVarnekXML(out status, message,
            ref messageLength, Bytes(Data), Bytes("Meldung"), Bytes("Monatsbericht"), Bytes("send-Auth"),
            Bytes("482913706"), Bytes("48213"), Bytes(Supplier), null));

        // The session key made here is needed for the signature-user block
        // and for reading the answer.
        byte[] key = new byte[24];
        int keyLength;
        Fresh();
        byte[] sending = Take("MakeVarnekXML",
            Tolma.MakeVarnekXML(out status, message, ref messageLength, document, key, out keyLength));
        Fresh();
        byte[] signedSending = Take("EncodeSigUser",
            Tolma.EncodeSigUser(out status, message, ref messageLength, sending, key, ref keyLength));
        Fresh();
        return Take("NivraTransfer",
            Tolma.NivraTransfer(out status, message, ref messageLength, signedSending, key, ref keyLength));
    }

    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: FileFiling HOST PORT");
            return 2;
        }
        string answer;
        try
        {
            byte[] bytes = FileOnce(args[0], args[1]);
            answer = Latin1.GetString(bytes, 0, bytes.Length - 1);
        }
        catch (Failure error)
        {
            Console.Error.WriteLine(error.Message);
            return 1;
        }
        catch (EncoderFallbackException error)
        {
            Console.Error.WriteLine("a text has a character without a Latin-1 byte: " + error.Message);
            return 1;
        }
        catch (DllNotFoundException)
        {
            Console.Error.WriteLine("cannot load the tolma library (is its folder on the library path?)");
            return 1;
        }
        catch (EntryPointNotFoundException error)
        {
            Console.Error.WriteLine("the tolma library lacks a function: " + error.Message);
            return 1;
        }
        Match verdict = Regex.Match(answer, "<RC><Rueckgabe><Code>([0-9]+)</Code>");
        if (!verdict.Success)
        {
            Console.Error.WriteLine("the answer has no return code");
            return 1;
        }
        Console.WriteLine("verdict: " + verdict.Groups[1].Value);
        return verdict.Groups[1].Value == "0" ? 0 : 1;
    }
}
