// Files a small monthly report with the clearing service at HOST:PORT
// through the .NET binding, Tolma.Net.dll, and prints the service's verdict.
//
//   FileFiling HOST PORT
//
// Compile it with a reference to Tolma.Net.dll (mcs -r:Tolma.Net.dll
// FileFiling.cs, or a project reference) and keep the assembly beside the
// program, on Linux with Tolma.Net.dll.config, which gives Mono the
// library's runtime name libtolma.so.1. Exit code: 0 when the service
// accepted the filing, 1 when a call failed or the service refused it, 2 on
// wrong usage.
using System;
using Tolma;

static class FileFiling
{
    const string Data =
        "<Anmeldung><DatenTeil><Monatsbericht version=\"3\" zeitraum=\"2026-11\">" +
        "<Position nr=\"1\"><Bemessung>48213.00</Bemessung><Betrag>9160.47</Betrag></Position>" +
        "</Monatsbericht></DatenTeil></Anmeldung>";

    static int Main(string[] args)
    {
        int port;
        if (args.Length != 2 || !int.TryParse(args[1], out port))
        {
            Console.Error.WriteLine("usage: FileFiling HOST PORT");
            return 2;
        }
        try
        {
            Library.Init(new Settings { TargetIP = args[0], TargetPort = port, TargetFile = "/Varnek2/EMS" });
            byte[] document = Library.Build(Iso885915.GetBytes(Data), "Meldung", "Monatsbericht", "send-Auth",
                "482913706", "48213", "Gebrüder Kühn & Söhne OHG");
            using (SessionKey key = new SessionKey())
            {
                byte[] sending = Library.Seal(document, key);
                Verdict verdict = Library.Transfer(Library.SignUser(sending, key), key).Verdict;
                Console.WriteLine("verdict: " + verdict.Code);
                return verdict.Accepted ? 0 : 1;
            }
        }
        catch (TolmaException error)
        {
            // e.g. "NivraTransfer: 278: Zu den Servern konnte keine Verbindung aufgebaut werden"
            Console.Error.WriteLine(error.Message);
            return 1;
        }
        catch (FormatException error)
        {
            Console.Error.WriteLine("the answer has no verdict: " + error.Message);
            return 1;
        }
        catch (DllNotFoundException error)
        {
            Console.Error.WriteLine("cannot load the tolma library: " + error.Message);
            return 1;
        }
    }
}
