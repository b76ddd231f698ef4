{ The tests of the unit Tolma, run against the library this program is
  linked with and the local clearing service, which it starts itself: one
  instance that accepts, one that refuses (--fault refuse).

  Environment: TOLMA_CLEARING_SERVICE (the service's program),
  TOLMA_RECIPIENT_KEY (its key), TOLMA_VERSION (the version the unit must
  carry). Prints each case and exits with 1 when any failed. }
program tolma_tests;

{$IFDEF FPC}{$mode delphi}{$H+}{$ENDIF}

uses
  SysUtils, Classes, Process, BaseUnix, Sockets, Tolma;

function unsetenv(Name: PAnsiChar): cint; cdecl; external 'c';
function sysconf(Name: cint): clong; cdecl; external 'c';

const
  PageSizeName = 30; { _SC_PAGESIZE }
  Supplier = 'Gebr'#$FC'der K'#$FC'hn & S'#$F6'hne OHG';
  Report = '<Monatsbericht version="3" zeitraum="2026-11"><Position nr="1">' +
    '<Bezeichnung>Ums'#$E4'tze in '#$20AC'</Bezeichnung><Bemessung>48213.00</Bemessung>' +
    '<Betrag>9160.47</Betrag></Position></Monatsbericht>';
  DataPart = '<DatenTeil>' + Report + '</DatenTeil>';

type
  TCase = procedure;

  TService = record
    Process: TProcess;
    Port: Integer;
  end;

var
  CaseFailures: Integer;
  Accepting, Refusing: TService;

{ Checking }

function Shown(const Text: UnicodeString): string;
begin
  Result := UTF8Encode(Text);
end;

procedure Fail(const What: string);
begin
  Inc(CaseFailures);
  WriteLn('    ', What);
end;

procedure Expect(Condition: Boolean; const What: string);
begin
  if not Condition then
    Fail('expected ' + What);
end;

procedure ExpectText(const Got, Want: UnicodeString; const What: string);
begin
  if Got <> Want then
    Fail(What + ': "' + Shown(Got) + '", expected "' + Shown(Want) + '"');
end;

procedure ExpectNumber(Got, Want: Integer; const What: string);
begin
  if Got <> Want then
    Fail(Format('%s: %d, expected %d', [What, Got, Want]));
end;

procedure ExpectVerdict(const Verdict: TTolmaVerdict; Code: Integer; const Text: UnicodeString;
  StackCode: Integer; const StackText: UnicodeString);
begin
  Expect(Verdict.Accepted = (Code = 0), 'Accepted to be the code''s');
  ExpectNumber(Verdict.Code, Code, 'the code');
  ExpectText(Verdict.Text, Text, 'the text');
  ExpectNumber(Length(Verdict.Stack), 1, 'the stack entries');
  if Length(Verdict.Stack) = 1 then
  begin
    ExpectNumber(Verdict.Stack[0].Code, StackCode, 'the stack code');
    ExpectText(Verdict.Stack[0].Text, StackText, 'the stack text');
  end;
end;

{ Runs Call and checks that it raises Kind; for an ETolma also its code and
  library message. }
procedure ExpectFailure(Call: TCase; Kind: ExceptClass; Code: Integer; const Message: UnicodeString;
  const What: string);
begin
  try
    Call;
    Fail(What + ': no exception, expected ' + Kind.ClassName);
  except
    on E: Exception do
      if E.ClassType <> Kind then
        Fail(What + ': ' + E.ClassName + ' (' + E.Message + '), expected ' + Kind.ClassName)
      else if E is ETolma then
      begin
        ExpectNumber(ETolma(E).Code, Code, What + ': code');
        ExpectText(ETolma(E).LibraryMessage, Message, What + ': message');
      end;
  end;
end;

function Bytes(const Text: UnicodeString): TBytes;
begin
  Result := TTolma.Encode(Text);
end;

function Contains(const Text: TBytes; const Part: UnicodeString): Boolean;
var
  Needle: TBytes;
  I: Integer;
begin
  Needle := Bytes(Part);
  for I := 0 to Length(Text) - Length(Needle) do
    if CompareMem(@Text[I], @Needle[0], Length(Needle)) then
    begin
      Result := True;
      Exit;
    end;
  Result := False;
end;

{ The local clearing service }

{ Starts the service into Service, which StopService stops again, also when
  it did not start. }
procedure StartService(var Service: TService; const Fault: string);
const
  Listening = 'listening on 127.0.0.1:';
var
  Line: string;
  C: AnsiChar;
begin
  if (GetEnvironmentVariable('TOLMA_CLEARING_SERVICE') = '') or (GetEnvironmentVariable('TOLMA_RECIPIENT_KEY') = '') then
    raise Exception.Create('TOLMA_CLEARING_SERVICE and TOLMA_RECIPIENT_KEY must name the service and its key');
  Service.Process := TProcess.Create(nil);
  Service.Process.Executable := GetEnvironmentVariable('TOLMA_CLEARING_SERVICE');
  Service.Process.Parameters.Add('--key');
  Service.Process.Parameters.Add(GetEnvironmentVariable('TOLMA_RECIPIENT_KEY'));
  Service.Process.Parameters.Add('--host');
  Service.Process.Parameters.Add('127.0.0.1');
  Service.Process.Parameters.Add('--port');
  Service.Process.Parameters.Add('0');
  if Fault <> '' then
  begin
    Service.Process.Parameters.Add('--fault');
    Service.Process.Parameters.Add(Fault);
  end;
  { Its standard error too: the service writes a line there for each filing
    it refuses, a few here, which the pipe holds unread. }
  Service.Process.Options := [poUsePipes, poStderrToOutPut];
  Service.Process.Execute;
  Line := '';
  while (Service.Process.Output.Read(C, 1) = 1) and (C <> #10) do
    Line := Line + C;
  if Copy(Line, 1, Length(Listening)) <> Listening then
    raise Exception.Create('the clearing service did not start: ' + Line);
  Service.Port := StrToInt(Copy(Line, Length(Listening) + 1, MaxInt));
end;

procedure StopService(var Service: TService);
begin
  if Service.Process = nil then
    Exit;
  if Service.Process.Running then
  begin
    fpKill(Service.Process.ProcessID, SIGTERM);
    Service.Process.WaitOnExit;
  end;
  FreeAndNil(Service.Process);
end;

{ A port on which nothing listens: one that was free a moment ago. }
function ClosedPort: Integer;
var
  Socket: TSocket;
  Address: TInetSockAddr;
  Size: TSockLen;
begin
  Socket := fpSocket(AF_INET, SOCK_STREAM, 0);
  FillChar(Address, SizeOf(Address), 0);
  Address.sin_family := AF_INET;
  Address.sin_addr := StrToNetAddr('127.0.0.1');
  Size := SizeOf(Address);
  if (fpBind(Socket, @Address, Size) <> 0) or (fpGetSockName(Socket, @Address, @Size) <> 0) then
    raise Exception.Create('cannot bind a socket to 127.0.0.1');
  Result := NToHs(Address.sin_port);
  CloseSocket(Socket);
end;

procedure Target(Port: Integer);
var
  Settings: TTolmaSettings;
begin
  Settings.TargetIP := '127.0.0.1';
  Settings.TargetPort := Port;
  Settings.TargetFile := '/Varnek2/EMS';
  TTolma.Init(Settings);
end;

function Built(const TransportKey: UnicodeString = ''): TBytes;
begin
  Result := TTolma.Build(Bytes('<Anmeldung>' + DataPart + '</Anmeldung>'), 'Meldung', 'Monatsbericht',
    'send-Auth', '482913706', '48213', Supplier, TransportKey);
end;

{ Builds, seals, signs and files a filing with the service at Port. }
function Filed(Port: Integer; const TransportKey: UnicodeString = ''): TTolmaAnswer;
var
  Key: TTolmaSessionKey;
  Sending: TBytes;
begin
  Target(Port);
  Sending := TTolma.Seal(Built(TransportKey), Key);
  try
    Result := TTolma.Transfer(TTolma.SignUser(Sending, Key), Key);
  finally
    Key.Free;
  end;
end;

{ The cases }

procedure VersionMatchesTheBuild;
begin
  ExpectText(UnicodeString(TolmaVersion), UnicodeString(GetEnvironmentVariable('TOLMA_VERSION')),
    'TolmaVersion');
end;

procedure TextsAreEncodedStrictly;
type
  TRow = record
    Text: UnicodeString;
    Encoded: string; { the bytes in hex, or 'error' }
  end;
const
  Rows: array[0..13] of TRow = (
    (Text: ''; Encoded: ''),
    (Text: 'K'#$FC'hn'; Encoded: '4BFC686E'),            { a Latin-1 letter }
    (Text: #$20AC; Encoded: 'A4'),                      { the euro sign }
    (Text: #$0160#$0161#$017D#$017E; Encoded: 'A6A8B4B8'),
    (Text: #$0152#$0153#$0178; Encoded: 'BCBDBE'),
    (Text: #$00FF; Encoded: 'FF'),
    (Text: #$00A4; Encoded: 'error'),                   { Latin-1 only: its byte is the euro's }
    (Text: #$00BD; Encoded: 'error'),
    (Text: #$00A6; Encoded: 'error'),
    (Text: 'a'#$0100; Encoded: 'error'),                { beyond Latin-1 }
    (Text: #$D83D#$DE00; Encoded: 'error'),             { an emoji, two UTF-16 units }
    (Text: #$FFFD; Encoded: 'error'),
    (Text: 'a'#0'b'; Encoded: 'error'),                 { the library would cut it }
    (Text: #0; Encoded: 'error'));
var
  Row: TRow;
  Got: string;
  Encoded: TBytes;
  B: Integer;
begin
  for Row in Rows do
  begin
    try
      Got := '';
      for B in TTolma.Encode(Row.Text) do
        Got := Got + IntToHex(B, 2);
    except
      on EEncodingError do
        Got := 'error';
    end;
    ExpectText(UnicodeString(Got), UnicodeString(Row.Encoded), 'encoded "' + Shown(Row.Text) + '"');
  end;
  { Every byte but NUL decodes to the character that encodes to it again. }
  SetLength(Encoded, 1);
  for B := 1 to 255 do
  begin
    Encoded[0] := B;
    Expect(TTolma.Encode(TTolma.Decode(Encoded))[0] = B, Format('byte %.2X to come back', [B]));
  end;
end;

procedure BuildWithAWideCharacter;
begin
  TTolma.Build(Bytes(DataPart), 'Meld'#$0100'ung', 'Monatsbericht', 'send-Auth', '482913706', '48213',
    Supplier);
end;

procedure InitWithAWidePassword;
var
  Settings: TTolmaSettings;
begin
  Settings.ProxyServer := '127.0.0.1';
  Settings.ProxyPassword := 'Mond-4821-Laterne'#$0100;
  TTolma.Init(Settings);
end;

procedure ValidateWithoutFile;
begin
  TTolma.Validate(Bytes('<Varnek/>'));
end;

procedure AWrongTextFailsBeforeAnyCall;
var
  Trace: string;
  Settings: TTolmaSettings;
  Lines: TStringList;
begin
  Trace := GetTempFileName('', 'tolma-pascal-trace');
  Lines := TStringList.Create;
  try
    Settings.TraceFile := UnicodeString(Trace);
    Settings.TraceLevel := 0;
    TTolma.Init(Settings);
    ExpectFailure(BuildWithAWideCharacter, EEncodingError, 0, '', 'a header value with U+0100');
    { A call that reaches the library is traced. }
    ExpectFailure(ValidateWithoutFile, ETolmaInput, 254,
      'Im xml-Parameter konnte der Text ''</Datei>'' nicht gefunden werden', 'a document without </Datei>');
    Settings := Default(TTolmaSettings);
    Settings.TraceFile := '';
    TTolma.Init(Settings);
    Lines.LoadFromFile(Trace);
    Expect(Pos('NivraValidateVarnekXML', Lines.Text) > 0, 'the trace to show the call that was made');
    Expect(Pos('NivraMakeVarnekXML', Lines.Text) = 0, 'no call with the text that cannot be encoded');
  finally
    Lines.Free;
    DeleteFile(Trace);
  end;
  try
    InitWithAWidePassword;
    Fail('no exception for a password with U+0100');
  except
    on E: EEncodingError do
    begin
      Expect(Pos('ProxyPwd', E.Message) > 0, 'the message to name the setting: ' + E.Message);
      Expect((Pos('Mond', E.Message) = 0) and (Pos('0100', E.Message) = 0),
        'the message to show nothing of the password: ' + E.Message);
    end;
  end;
end;

procedure AWholeFilingIsAccepted;
var
  Document, Sending, Signed: TBytes;
  Key: TTolmaSessionKey;
  Answer: TTolmaAnswer;
begin
  Target(Accepting.Port);
  Document := Built;
  Expect(Contains(TTolma.Validate(Document), 'Die Validierung ist nicht implementiert'),
    'the fixed validation answer');
  Sending := TTolma.Seal(Document, Key);
  try
    ExpectNumber(Key.Length, TolmaSessionKeySize, 'the session key''s length');
    Expect(Contains(Sending, '<SigUser><SigPruefung/>'), 'the plain signature-user block before signing');
    Signed := TTolma.SignUser(Sending, Key);
    Expect(Contains(Signed, '<SigUser>') and not Contains(Signed, '<SigPruefung/>'),
      'the signature-user block encrypted');
    Answer := TTolma.Transfer(Signed, Key);
  finally
    Key.Free;
  end;
  ExpectVerdict(Answer.Verdict, 0, 'Die Daten wurden angenommen', 0, '');
  { The service returns what it received: the data supplier escaped, and
    the data part's content byte for byte (its euro sign as 0xA4). }
  Expect(Contains(Answer.Document, '<DatenLieferant>Gebr'#$FC'der K'#$FC'hn &amp; S'#$F6'hne OHG</DatenLieferant>'),
    'the data supplier in the receipt');
  Expect(Contains(Answer.Document, '<Eingang>' + Report + '</Eingang>'), 'the data part in the receipt');
end;

procedure ARefusedFilingIsAVerdict;
begin
  ExpectVerdict(Filed(Refusing.Port).Verdict, 30, 'Die Meldung wurde abgelehnt: Pr'#$FC'fung der Summen fehlgeschlagen',
    3012, 'Summe der Positionen stimmt nicht');
end;

var
  RoundTripAnswer: TBytes;
  WrongKey: TTolmaTransportKey;

procedure OpenWithTheWrongKey;
begin
  TTolma.OpenPayload(RoundTripAnswer, WrongKey);
end;

procedure ATransportKeyOpensThePayload;
const
  Notice = '<Nutzdaten><Mitteilung><Betreff>Monatsbericht verbucht</Betreff><Text>Die Meldung von ' +
    'Gebr'#$FC'der K'#$FC'hn &amp; S'#$F6'hne OHG wurde verbucht.</Text></Mitteilung></Nutzdaten>';
var
  Key, Kept: TTolmaTransportKey;
  Answer: TTolmaAnswer;
  PrivateKey: TBytes;
  B: Byte;
  Zeros: Boolean;
begin
  Key := TTolma.MakeTransportKey('K'#$FC'hn Buchhaltung', 'buchhaltung@example.invalid', Supplier, '', '',
    'DE');
  try
    Expect(Length(Key.PrivateKey) > 0, 'a private key');
    Answer := Filed(Accepting.Port, Key.Certificate);
    ExpectNumber(Answer.Verdict.Code, 0, 'the verdict');
    RoundTripAnswer := Answer.Document;
    Expect(Contains(TTolma.OpenPayload(RoundTripAnswer, Key), Notice), 'the notice opened');
    { A key kept as its two texts opens it as well. }
    Kept := TTolmaTransportKey.Create(Key.Certificate, Key.PrivateKey);
    try
      Expect(Contains(TTolma.OpenPayload(RoundTripAnswer, Kept), Notice), 'the notice opened by the kept key');
    finally
      Kept.Free;
    end;
    WrongKey := TTolmaTransportKey.Create('QUJD', Key.PrivateKey);
    try
      ExpectFailure(OpenWithTheWrongKey, ETolmaDecoding, 275, 'Fehler im Zertifikat', 'a certificate text that is none');
    finally
      FreeAndNil(WrongKey);
    end;
    PrivateKey := Key.PrivateKey;
  finally
    Key.Free;
  end;
  Zeros := True;
  for B in PrivateKey do
    Zeros := Zeros and (B = 0);
  Expect(Zeros and (Length(PrivateKey) > 0), 'the private key''s bytes zeroed when the key is freed');
end;

var
  UnusedPort: Integer;

procedure FileWithAClosedPort;
begin
  Filed(UnusedPort);
end;

procedure AClosedPortIsANetworkError;
begin
  UnusedPort := ClosedPort;
  ExpectFailure(FileWithAClosedPort, ETolmaNetwork, 278, 'Zu den Servern konnte keine Verbindung aufgebaut werden',
    'a filing sent to a closed port');
end;

procedure BuildWithoutDataPart;
begin
  TTolma.Build(Bytes('<Anmeldung/>'), 'Meldung', 'Monatsbericht', 'send-Auth', '482913706', '48213', Supplier);
end;

procedure BuildWithMarkupInAValue;
begin
  TTolma.Build(Bytes(DataPart), 'Meldung<', 'Monatsbericht', 'send-Auth', '482913706', '48213', Supplier);
end;

procedure BuildWithANulInTheData;
var
  Data: TBytes;
begin
  Data := Bytes(DataPart);
  Data[3] := 0;
  TTolma.Build(Data, 'Meldung', 'Monatsbericht', 'send-Auth', '482913706', '48213', Supplier);
end;

var
  SealedKey: TTolmaSessionKey;

procedure SealWithoutSupplier;
begin
  TTolma.Seal(Bytes('<Varnek>' + DataPart + '</Varnek>'), SealedKey);
end;

procedure OpenWithoutPayload;
var
  Key: TTolmaTransportKey;
begin
  Key := TTolmaTransportKey.Create('QUJD', Bytes('QUJD'));
  try
    TTolma.OpenPayload(Bytes('<Varnek>' + DataPart + '</Varnek>'), Key);
  finally
    Key.Free;
  end;
end;

procedure SignWithAClearedKey;
var
  Key: TTolmaSessionKey;
  Sending: TBytes;
begin
  Sending := TTolma.Seal(Built, Key);
  try
    Key.Clear;
    ExpectNumber(Key.Length, 0, 'the length of a cleared key');
    TTolma.SignUser(Sending, Key);
  finally
    Key.Free;
  end;
end;

procedure TransferWithoutKey;
begin
  TTolma.Transfer(Built, nil);
end;

procedure BadInputRaisesWithItsCodeAndMessage;
type
  TRow = record
    Call: TCase;
    Kind: ExceptClass;
    Code: Integer;
    Message: UnicodeString;
    What: string;
  end;
const
  Rows: array[0..7] of TRow = (
    (Call: BuildWithoutDataPart; Kind: ETolmaInput; Code: 252;
     Message: 'Im xml-Parameter konnte der Text ''<DatenTeil>'' nicht gefunden werden'; What: 'no data part'),
    (Call: BuildWithMarkupInAValue; Kind: ETolmaInput; Code: 251;
     Message: 'verfahren darf weder ''<'' noch ''&'' enthalten'; What: 'markup in a header value'),
    (Call: ValidateWithoutFile; Kind: ETolmaInput; Code: 254;
     Message: 'Im xml-Parameter konnte der Text ''</Datei>'' nicht gefunden werden'; What: 'no </Datei>'),
    (Call: SealWithoutSupplier; Kind: ETolmaInput; Code: 255;
     Message: 'Im xml-Parameter konnte der Text ''<DatenLieferant>'' nicht gefunden werden';
     What: 'sealing a document that is no transfer document'),
    (Call: OpenWithoutPayload; Kind: ETolmaInput; Code: 261;
     Message: 'Im xml-Parameter konnte der Text ''<Nutzdaten>'' nicht gefunden werden'; What: 'no payload'),
    { Refused by the unit itself, before the library could lose data. }
    (Call: BuildWithANulInTheData; Kind: EArgumentException; Code: 0; Message: ''; What: 'a NUL in the data'),
    (Call: SignWithAClearedKey; Kind: EArgumentException; Code: 0; Message: ''; What: 'a cleared session key'),
    (Call: TransferWithoutKey; Kind: EArgumentException; Code: 0; Message: ''; What: 'no session key'));
var
  Row: TRow;
  Held: TTolmaSessionKey;
begin
  { A failed Seal leaves no key behind. }
  Held := TTolmaSessionKey.Create;
  SealedKey := Held;
  for Row in Rows do
    ExpectFailure(Row.Call, Row.Kind, Row.Code, Row.Message, Row.What);
  Expect(SealedKey = nil, 'no session key from a failed Seal');
  Held.Free;
end;

procedure VerdictsAreReadFromTheFirstBlock;
type
  TRow = record
    Answer: UnicodeString;
    Verdict: UnicodeString; // 'code [text]', each stack entry behind it as ' {code [text]}', or 'error'
  end;
const
  Rows: array[0..10] of TRow = (
    (Answer: '<Varnek><DatenTeil></DatenTeil></Varnek>'; Verdict: 'error'),
    (Answer: '<RC><Rueckgabe><Code>0</Code></Rueckgabe>'; Verdict: 'error'),       { no </RC> }
    (Answer: '<RC><Stack><Code>0</Code></Stack></RC>'; Verdict: 'error'),          { no <Rueckgabe> }
    (Answer: '<RC><Rueckgabe><Code>x1</Code></Rueckgabe></RC>'; Verdict: 'error'),
    (Answer: '<RC><Rueckgabe><Code></Code></Rueckgabe></RC>'; Verdict: 'error'),
    (Answer: '<RC><Rueckgabe><Code>99999999999</Code></Rueckgabe></RC>'; Verdict: 'error'),
    (Answer: '<RC><Rueckgabe><Code>0</Code><Text/></Rueckgabe><Stack><Code>y</Code></Stack></RC>';
     Verdict: 'error'),
    (Answer: '<RC><Rueckgabe><Code> 30'#10'</Code><Text>a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; &amp;lt;</Text>' +
       '</Rueckgabe></RC>'; Verdict: '30 [a & b <c> "d" ''e'' &lt;]'),
    (Answer: '<RC><Rueckgabe><Code>-2</Code><Text/></Rueckgabe><Stack><Code>1</Code><Text/></Stack>' +
       '<Stack><Code>2</Code><Text>'#$20AC'</Text></Stack></RC><RC><Rueckgabe><Code>5</Code></Rueckgabe></RC>';
     Verdict: '-2 [] {1 []} {2 ['#$20AC']}'),
    { Stack entries after the block are not the block's. }
    (Answer: '<RC><Rueckgabe><Code>0</Code></Rueckgabe></RC><Stack><Code>1</Code></Stack>'; Verdict: '0 []'),
    (Answer: '<?xml version="1.0"?><Varnek><TransferHeader><RC><Rueckgabe><Code>000</Code><Text>ok</Text>' +
       '</Rueckgabe><Stack><Code>0</Code><Text></Text></Stack></RC></TransferHeader></Varnek>';
     Verdict: '0 [ok] {0 []}'));
var
  Row: TRow;
  Verdict: TTolmaVerdict;
  Got: UnicodeString;
  I: Integer;
begin
  for Row in Rows do
  begin
    try
      Verdict := TTolma.ReadVerdict(Bytes(Row.Answer));
      Got := UnicodeString(IntToStr(Verdict.Code)) + ' [' + Verdict.Text + ']';
      for I := 0 to High(Verdict.Stack) do
        Got := Got + ' {' + UnicodeString(IntToStr(Verdict.Stack[I].Code)) + ' [' + Verdict.Stack[I].Text + ']}';
    except
      on ETolmaVerdict do
        Got := 'error';
    end;
    ExpectText(Got, Row.Verdict, 'the verdict of ' + Shown(Row.Answer));
  end;
end;

function ResidentBytes: Int64;
var
  Statm: TextFile;
  Size, Resident: Int64;
begin
  AssignFile(Statm, '/proc/self/statm');
  Reset(Statm);
  try
    Read(Statm, Size, Resident);
  finally
    CloseFile(Statm);
  end;
  Result := Resident * sysconf(PageSizeName);
end;

procedure OneRound;
begin
  Expect(Filed(Accepting.Port).Verdict.Accepted, 'every filing accepted');
  try
    BuildWithoutDataPart;
  except
    on ETolmaInput do ;
  end;
end;

procedure MemoryStaysFlatOverManyFilings;
const
  Allowed = 4 * 1024 * 1024;
var
  I: Integer;
  Before, After: Int64;
begin
  for I := 1 to 200 do
    OneRound;
  Before := ResidentBytes;
  for I := 1 to 2000 do
    OneRound;
  After := ResidentBytes;
  WriteLn(Format('    resident: %d KiB after 200 rounds, %d KiB after 2000 more', [Before div 1024, After div 1024]));
  Expect(After - Before < Allowed, Format('at most %d bytes more, not %d', [Allowed, After - Before]));
end;

procedure Run(const Name: string; Call: TCase);
begin
  CaseFailures := 0;
  WriteLn(Name);
  try
    Call;
  except
    on E: Exception do
      Fail('unexpected ' + E.ClassName + ': ' + E.Message);
  end;
  if CaseFailures = 0 then
    WriteLn('  ok')
  else
  begin
    WriteLn('  FAILED');
    ExitCode := 1;
  end;
end;

begin
  { No proxy from the environment may come between the tests and the
    service. }
  unsetenv('http_proxy');
  unsetenv('HTTP_PROXY');
  unsetenv('all_proxy');
  unsetenv('ALL_PROXY');
  unsetenv('no_proxy');
  unsetenv('NO_PROXY');
  try
    try
      Run('the version is the build''s', VersionMatchesTheBuild);
      Run('texts are encoded strictly to ISO-8859-15', TextsAreEncodedStrictly);
      Run('verdicts are read from the first return-code block', VerdictsAreReadFromTheFirstBlock);
      Run('a text without ISO-8859-15 bytes fails before any call', AWrongTextFailsBeforeAnyCall);
      StartService(Accepting, '');
      StartService(Refusing, 'refuse');
      Run('a whole filing is accepted', AWholeFilingIsAccepted);
      Run('a refused filing comes back as its verdict', ARefusedFilingIsAVerdict);
      Run('a transport key opens the payload of its answer', ATransportKeyOpensThePayload);
      Run('a closed port is a network error', AClosedPortIsANetworkError);
      Run('bad input raises an input error with its code and message', BadInputRaisesWithItsCodeAndMessage);
      Run('memory stays flat over 2000 filings', MemoryStaysFlatOverManyFilings);
    finally
      StopService(Accepting);
      StopService(Refusing);
    end;
  except
    on E: Exception do
    begin
      WriteLn(E.ClassName, ': ', E.Message);
      ExitCode := 1;
    end;
  end;
  if ExitCode <> 0 then
    WriteLn('some cases FAILED')
  else
    WriteLn('all cases passed');
end.
