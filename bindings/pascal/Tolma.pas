{ Tolma: the tolma library for Delphi (2009 and later) and Free Pascal.

  The nine functions of the library as it exports them, and over them the
  class TTolma: each of its methods makes one call, raises an ETolma when the
  call reports a status other than 0, and gives every block the library
  returns back with FreeMemory, on every path.

  Documents are TBytes, ISO-8859-15 bytes as the library takes and returns
  them; TTolma.Encode and TTolma.Decode convert texts. Values that are text
  (the header values, the data supplier, the settings, the subject of a
  transport key) are UnicodeString and are encoded strictly to ISO-8859-15:
  a character without an ISO-8859-15 byte, or a NUL, raises EEncodingError
  before the library is called.

  Nothing is shared between calls but the loaded library: the methods may be
  called from several threads at once. A TTolmaSessionKey, a TTolmaAnswer
  and a TTolmaTransportKey belong to the thread that uses them. }
unit Tolma;

{$IFDEF FPC}{$mode delphi}{$H+}{$ENDIF}

interface

uses
  SysUtils;

const
  { The version of this unit: the library's version. The unit refuses a
    library of another major version where the library tells it (see the
    implementation's end). }
  TolmaVersion = '1.0.0';

  { Free Pascal links 'tolma' as -ltolma, so that a program records the
    library's SONAME, libtolma.so.1, and will not run with another major
    version. }
{$IFDEF MSWINDOWS}
  TolmaLibrary = 'tolma.dll';
{$ELSE}
  TolmaLibrary = 'tolma';
{$ENDIF}

  TolmaSessionKeySize = 24;

{ The library's functions. Every text is a NUL-terminated ISO-8859-15 text;
  every returned text is a block of the library's heap that FreeMemory gives
  back. Before each call set MessageLength to the size of Message. }

procedure NivraInit(var Status: Integer; Message: PAnsiChar; var MessageLength: Integer;
  Settings: PPAnsiChar); cdecl; external TolmaLibrary;
function NivraMakeVarnekXML(var Status: Integer; Message: PAnsiChar; var MessageLength: Integer;
  XML, Verfahren, Datenart, Vorgang, Testmerker, HerstellerID, DatenLieferant,
  TransportSchluessel: PAnsiChar): PAnsiChar; cdecl; external TolmaLibrary;
function NivraValidateVarnekXML(var Status: Integer; Message: PAnsiChar; var MessageLength: Integer;
  XML: PAnsiChar): PAnsiChar; cdecl; external TolmaLibrary;
function MakeVarnekXML(var Status: Integer; Message: PAnsiChar; var MessageLength: Integer;
  XML: PAnsiChar; Key: PByte; var KeyLength: Integer): PAnsiChar; cdecl; external TolmaLibrary;
function EncodeSigUser(var Status: Integer; Message: PAnsiChar; var MessageLength: Integer;
  XML: PAnsiChar; Key: PByte; var KeyLength: Integer): PAnsiChar; cdecl; external TolmaLibrary;
function NivraTransfer(var Status: Integer; Message: PAnsiChar; var MessageLength: Integer;
  XML: PAnsiChar; Key: PByte; var KeyLength: Integer): PAnsiChar; cdecl; external TolmaLibrary;
function MakeTransportKey(var Status: Integer; Message: PAnsiChar; var MessageLength: Integer;
  CommonName, Email, Organisation, OrgUnit, Locality, Country: PAnsiChar;
  PrivateKey: PPAnsiChar): PAnsiChar; cdecl; external TolmaLibrary;
function NivraDecodeVarnekXML_ND(var Status: Integer; Message: PAnsiChar; var MessageLength: Integer;
  XML, Cert, Key: PAnsiChar): PAnsiChar; cdecl; external TolmaLibrary;
procedure FreeMemory(var P: PAnsiChar); cdecl; external TolmaLibrary;

type
  { A call that reported a status other than 0: Code is the status, and
    LibraryMessage the library's message. The subclasses tell the kinds
    apart; any other code raises ETolma itself. }
  ETolma = class(Exception)
  private
    FCode: Integer;
    FLibraryMessage: UnicodeString;
  public
    constructor CreateStatus(ACode: Integer; const AFunction, ALibraryMessage: UnicodeString);
    property Code: Integer read FCode;
    property LibraryMessage: UnicodeString read FLibraryMessage;
  end;
  { 251-262: an argument or a document the library cannot take. }
  ETolmaInput = class(ETolma);
  { 272-275: a part that cannot be decoded or decrypted. }
  ETolmaDecoding = class(ETolma);
  { 270-281 but 272-275: sending failed. }
  ETolmaNetwork = class(ETolma);
  { 291: the heap is exhausted, or another failure its message names. }
  ETolmaHeap = class(ETolma);

  { An answer without a readable return-code block. }
  ETolmaVerdict = class(Exception);
  { A library of a major version this unit does not know. }
  ETolmaVersion = class(Exception);

  TTolmaSetting = (tsProxyServer, tsProxyPort, tsProxyUser, tsProxyPassword, tsTraceFile,
    tsTraceLevel, tsTargetIP, tsTargetFile, tsTargetPort);

  { The settings for TTolma.Init. Only the settings given are passed, in the
    order of TTolmaSetting; the empty text clears a setting. A fresh variable
    holds none. }
  TTolmaSettings = record
  private
    FValues: array[TTolmaSetting] of UnicodeString;
    FGiven: array of TTolmaSetting;
    procedure PutText(Index: Integer; const Value: UnicodeString);
    procedure PutNumber(Index: Integer; Value: Integer);
  public
    procedure Put(Setting: TTolmaSetting; const Value: UnicodeString); overload;
    procedure Put(Setting: TTolmaSetting; Value: Integer); overload;
    function Given(Setting: TTolmaSetting): Boolean;
    property ProxyServer: UnicodeString index Ord(tsProxyServer) write PutText;
    property ProxyPort: Integer index Ord(tsProxyPort) write PutNumber;
    property ProxyUser: UnicodeString index Ord(tsProxyUser) write PutText;
    { ProxyPwd: never shown in a message. }
    property ProxyPassword: UnicodeString index Ord(tsProxyPassword) write PutText;
    property TraceFile: UnicodeString index Ord(tsTraceFile) write PutText;
    property TraceLevel: Integer index Ord(tsTraceLevel) write PutNumber;
    property TargetIP: UnicodeString index Ord(tsTargetIP) write PutText;
    property TargetFile: UnicodeString index Ord(tsTargetFile) write PutText;
    property TargetPort: Integer index Ord(tsTargetPort) write PutNumber;
  end;

  { The session key of one sending document, made by TTolma.Seal. Its 24
    bytes are overwritten with zeros by Clear and when it is freed. }
  TTolmaSessionKey = class
  private
    FBytes: array[0..TolmaSessionKeySize - 1] of Byte;
    FLength: Integer;
    function Bytes: PByte;
  public
    destructor Destroy; override;
    procedure Clear;
    { 24, or 0 once cleared. }
    property Length: Integer read FLength;
  end;

  TTolmaVerdictEntry = record
    Code: Integer;
    Text: UnicodeString;
  end;
  TTolmaVerdictEntries = array of TTolmaVerdictEntry;

  { The return-code block of an answer: its result and the stack entries
    behind it. }
  TTolmaVerdict = record
    Code: Integer;
    Text: UnicodeString;
    Stack: TTolmaVerdictEntries;
    function Accepted: Boolean;
  end;

  { An answer of the service, with its data part decrypted. }
  TTolmaAnswer = record
    Document: TBytes;
    { Raises ETolmaVerdict when the answer has no readable block. }
    function Verdict: TTolmaVerdict;
  end;

  { A transport key: the certificate text and the private-key text of
    TTolma.MakeTransportKey. The private key opens every payload sent to the
    certificate: its bytes are overwritten with zeros when the key is freed
    (copy them first to keep them). }
  TTolmaTransportKey = class
  private
    FCertificate: UnicodeString;
    FPrivateKey: TBytes;
  public
    { A key kept from an earlier TTolma.MakeTransportKey; the private key's
      bytes are copied. }
    constructor Create(const ACertificate: UnicodeString; const APrivateKey: TBytes);
    destructor Destroy; override;
    property Certificate: UnicodeString read FCertificate;
    property PrivateKey: TBytes read FPrivateKey;
  end;

  { The library's calls, one method each. }
  TTolma = class
  public
    class procedure Init(const Settings: TTolmaSettings);
    { The transfer document around the first <DatenTeil>...</DatenTeil> of
      Data. TransportKey: a transport key's certificate text, or none. }
    class function Build(const Data: TBytes; const Verfahren, Datenart, Vorgang, Testmerker,
      HerstellerID, DatenLieferant: UnicodeString; const TransportKey: UnicodeString = ''): TBytes;
    { The sending document, and in Key a fresh session key for it (the
      caller frees it; nil when the call fails). }
    class function Seal(const Document: TBytes; out Key: TTolmaSessionKey): TBytes;
    { The document with its signature-user block encrypted with Key. }
    class function SignUser(const Document: TBytes; Key: TTolmaSessionKey): TBytes;
    { Files the sending document; a refused filing is an answer too. }
    class function Transfer(const Document: TBytes; Key: TTolmaSessionKey): TTolmaAnswer;
    class function ReadVerdict(const Answer: TBytes): TTolmaVerdict;
    { The library's fixed answer "validation not implemented". }
    class function Validate(const Document: TBytes): TBytes;
    { A new transport key (the caller frees it); empty values are left out
      of its certificate's subject. }
    class function MakeTransportKey(const CommonName: UnicodeString = ''; const Email: UnicodeString = '';
      const Organisation: UnicodeString = ''; const OrgUnit: UnicodeString = '';
      const Locality: UnicodeString = ''; const Country: UnicodeString = ''): TTolmaTransportKey;
    { The answer with its <Nutzdaten> payload opened with Key. }
    class function OpenPayload(const Answer: TBytes; Key: TTolmaTransportKey): TBytes;
    { Text to ISO-8859-15 bytes, strictly: EEncodingError for a character
      without a byte or a NUL. }
    class function Encode(const Text: UnicodeString): TBytes;
    class function Decode(const Bytes: TBytes): UnicodeString;
  end;

implementation

const
  MessageSize = 1024;

  { The eight characters in which ISO-8859-15 differs from Latin-1, at the
    bytes 0xA4, 0xA6, 0xA8, 0xB4, 0xB8, 0xBC, 0xBD and 0xBE. }
  Iso885915Bytes: array[0..7] of Byte = ($A4, $A6, $A8, $B4, $B8, $BC, $BD, $BE);
  Iso885915Chars: array[0..7] of Word = ($20AC, $0160, $0161, $017D, $017E, $0152, $0153, $0178);

type
  { The status arguments of one call. }
  TStatus = record
    Code: Integer;
    Length: Integer;
    Text: array[0..MessageSize - 1] of AnsiChar;
  end;

  { A NUL-terminated text for the library. }
  TCText = TBytes;

{ Exception.Message is an AnsiString in Free Pascal (UTF-8 here), a
  UnicodeString in Delphi. }
function MessageText(const Text: UnicodeString): string;
begin
{$IFDEF FPC}
  Result := UTF8Encode(Text);
{$ELSE}
  Result := Text;
{$ENDIF}
end;

{ ISO-8859-15 byte for a character, or -1. }
function ByteOf(C: WideChar): Integer;
var
  I: Integer;
begin
  for I := Low(Iso885915Chars) to High(Iso885915Chars) do
    if Ord(C) = Iso885915Chars[I] then
    begin
      Result := Iso885915Bytes[I];
      Exit;
    end;
  Result := Ord(C);
  if Result > $FF then
    Result := -1
  else
    for I := Low(Iso885915Bytes) to High(Iso885915Bytes) do
      if Result = Iso885915Bytes[I] then
        Result := -1;
end;

{ Text as ISO-8859-15 bytes, with a NUL behind them when Terminated. What
  names the value in the error; a secret value's characters are not shown. }
function Encoded(const Text: UnicodeString; const What: UnicodeString; Secret, Terminated: Boolean): TBytes;
var
  I, B: Integer;
  Problem: UnicodeString;
begin
  Result := nil;
  SetLength(Result, Length(Text) + Ord(Terminated));
  for I := 1 to Length(Text) do
  begin
    B := ByteOf(Text[I]);
    if B = 0 then
      raise EEncodingError.Create(MessageText(What + ' holds a NUL at position ' + UnicodeString(IntToStr(I)) +
        ', where the library would cut it'));
    if B < 0 then
    begin
      if Secret then
        Problem := 'a character'
      else
        Problem := UnicodeString(Format('U+%.4X at position %d,', [Ord(Text[I]), I]));
      raise EEncodingError.Create(MessageText(What + ' holds ' + Problem + ' which ISO-8859-15 has no byte for'));
    end;
    Result[I - 1] := B;
  end;
  if Terminated then
    Result[Length(Text)] := 0;
end;

function CText(const Text: UnicodeString; const What: UnicodeString; Secret: Boolean = False): TCText;
begin
  Result := Encoded(Text, What, Secret, True);
end;

type
  TCTexts = array of TCText;

{ Each of Texts as CText makes it; Names name them in the error. }
function CTexts(const Texts, Names: array of UnicodeString): TCTexts;
var
  I: Integer;
begin
  Result := nil;
  SetLength(Result, System.Length(Texts));
  for I := 0 to High(Texts) do
    Result[I] := CText(Texts[I], Names[I]);
end;

{ A document as the library takes it: its bytes and a NUL behind them. }
function CDocument(const Document: TBytes; const What: UnicodeString): TCText;
var
  I: Integer;
begin
  for I := 0 to High(Document) do
    if Document[I] = 0 then
      raise EArgumentException.Create(MessageText(What + ' holds a NUL byte at offset ' +
        UnicodeString(IntToStr(I)) + ', where the library would cut it'));
  Result := nil;
  SetLength(Result, Length(Document) + 1);
  if Length(Document) > 0 then
    Move(Document[0], Result[0], Length(Document));
  Result[Length(Document)] := 0;
end;

function CPointer(const Text: TCText): PAnsiChar;
begin
  Result := PAnsiChar(@Text[0]);
end;

procedure Wipe(var Bytes: TBytes);
begin
  if Length(Bytes) > 0 then
    FillChar(Bytes[0], Length(Bytes), 0);
end;

function Ready(var Status: TStatus): PInteger;
begin
  Status.Code := -1;
  Status.Length := MessageSize;
  Status.Text[0] := #0;
  Result := @Status.Code;
end;

function TextLength(P: PAnsiChar): Integer;
begin
  Result := 0;
  while P[Result] <> #0 do
    Inc(Result);
end;

{ The library's messages are Latin-1. }
function Latin1(const Text: array of AnsiChar): UnicodeString;
var
  N, I: Integer;
begin
  N := 0;
  while (N <= High(Text)) and (Text[N] <> #0) do
    Inc(N);
  Result := '';
  SetLength(Result, N);
  for I := 1 to N do
    Result[I] := WideChar(Ord(Text[I - 1]));
end;

function StatusError(Code: Integer; const FunctionName, Message: UnicodeString): ETolma;
begin
  case Code of
    251..262: Result := ETolmaInput.CreateStatus(Code, FunctionName, Message);
    272..275: Result := ETolmaDecoding.CreateStatus(Code, FunctionName, Message);
    270..271, 276..281: Result := ETolmaNetwork.CreateStatus(Code, FunctionName, Message);
    291: Result := ETolmaHeap.CreateStatus(Code, FunctionName, Message);
  else
    Result := ETolma.CreateStatus(Code, FunctionName, Message);
  end;
end;

procedure Check(const Status: TStatus; const FunctionName: UnicodeString);
begin
  if Status.Code <> 0 then
    raise StatusError(Status.Code, FunctionName, Latin1(Status.Text));
end;

{ FreeMemory, overwriting a secret's bytes with zeros first. }
procedure GiveBack(var Block: PAnsiChar; Secret: Boolean);
begin
  if Secret and (Block <> nil) then
    FillChar(Block^, TextLength(Block), 0);
  FreeMemory(Block);
end;

{ Raises for a failed call, else copies the result out; gives the block back
  in every case (wiped first when Secret). }
function Taken(var Block: PAnsiChar; const Status: TStatus; const FunctionName: UnicodeString;
  Secret: Boolean = False): TBytes;
var
  N: Integer;
begin
  try
    Check(Status, FunctionName);
    if Block = nil then
      raise ETolma.CreateStatus(291, FunctionName, 'the library reported success without a result');
    N := TextLength(Block);
    Result := nil;
    SetLength(Result, N);
    if N > 0 then
      Move(Block^, Result[0], N);
  finally
    GiveBack(Block, Secret);
  end;
end;

procedure CheckUsable(Key: TTolmaSessionKey);
begin
  if Key = nil then
    raise EArgumentException.Create('no session key');
  if Key.Length = 0 then
    raise EArgumentException.Create('the session key has been cleared');
end;

type
  { MakeVarnekXML, EncodeSigUser and NivraTransfer. }
  TKeyedFunction = function(var Status: Integer; Message: PAnsiChar; var MessageLength: Integer;
    XML: PAnsiChar; Key: PByte; var KeyLength: Integer): PAnsiChar; cdecl;

function Keyed(Call: TKeyedFunction; const FunctionName: UnicodeString; const Document: TBytes; Key: PByte;
  var KeyLength: Integer): TBytes;
var
  CXml: TCText;
  Status: TStatus;
  P: PAnsiChar;
begin
  CXml := CDocument(Document, 'the document');
  P := Call(Ready(Status)^, @Status.Text[0], Status.Length, CPointer(CXml), Key, KeyLength);
  Result := Taken(P, Status, FunctionName);
end;

{ ETolma }

constructor ETolma.CreateStatus(ACode: Integer; const AFunction, ALibraryMessage: UnicodeString);
begin
  inherited Create(MessageText(AFunction + ': status ' + UnicodeString(IntToStr(ACode)) + ': ' + ALibraryMessage));
  FCode := ACode;
  FLibraryMessage := ALibraryMessage;
end;

{ TTolmaSettings }

procedure TTolmaSettings.Put(Setting: TTolmaSetting; const Value: UnicodeString);
begin
  if not Given(Setting) then
  begin
    SetLength(FGiven, System.Length(FGiven) + 1);
    FGiven[High(FGiven)] := Setting;
  end;
  FValues[Setting] := Value;
end;

procedure TTolmaSettings.Put(Setting: TTolmaSetting; Value: Integer);
begin
  Put(Setting, UnicodeString(IntToStr(Value)));
end;

function TTolmaSettings.Given(Setting: TTolmaSetting): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to High(FGiven) do
    if FGiven[I] = Setting then
      Result := True;
end;

procedure TTolmaSettings.PutText(Index: Integer; const Value: UnicodeString);
begin
  Put(TTolmaSetting(Index), Value);
end;

procedure TTolmaSettings.PutNumber(Index: Integer; Value: Integer);
begin
  Put(TTolmaSetting(Index), Value);
end;

{ TTolmaSessionKey }

destructor TTolmaSessionKey.Destroy;
begin
  Clear;
  inherited;
end;

procedure TTolmaSessionKey.Clear;
begin
  FillChar(FBytes, SizeOf(FBytes), 0);
  FLength := 0;
end;

function TTolmaSessionKey.Bytes: PByte;
begin
  Result := @FBytes[0];
end;

{ TTolmaVerdict, TTolmaAnswer }

function TTolmaVerdict.Accepted: Boolean;
begin
  Result := Code = 0;
end;

function TTolmaAnswer.Verdict: TTolmaVerdict;
begin
  Result := TTolma.ReadVerdict(Document);
end;

{ TTolmaTransportKey }

constructor TTolmaTransportKey.Create(const ACertificate: UnicodeString; const APrivateKey: TBytes);
begin
  inherited Create;
  FCertificate := ACertificate;
  FPrivateKey := Copy(APrivateKey);
end;

destructor TTolmaTransportKey.Destroy;
begin
  Wipe(FPrivateKey);
  inherited;
end;

{ Reading the verdict: the first <RC> ... </RC> block of the answer; in it
  <Rueckgabe> with <Code> (an integer, blanks around it dropped) and <Text>
  (the five predefined entities resolved), then every <Stack> behind it,
  read the same way. An element may be empty (<Text/>). }

function At(const Text: TBytes; const Pattern: AnsiString; Offset: Integer): Boolean;
var
  J: Integer;
begin
  Result := Offset + Length(Pattern) <= Length(Text);
  J := 0;
  while Result and (J < Length(Pattern)) do
  begin
    Result := Text[Offset + J] = Ord(Pattern[J + 1]);
    Inc(J);
  end;
end;

{ The offset of the first Pattern in Text[From, Limit), or -1. }
function Find(const Text: TBytes; const Pattern: AnsiString; From, Limit: Integer): Integer;
var
  I: Integer;
begin
  for I := From to Limit - Length(Pattern) do
    if At(Text, Pattern, I) then
    begin
      Result := I;
      Exit;
    end;
  Result := -1;
end;

{ The content of the first <Name>...</Name> or <Name/> within Text[From, Limit):
  its offset and length, and in Next the offset behind it. }
function Element(const Text: TBytes; const Name: AnsiString; From, Limit: Integer;
  out Start, Count, Next: Integer): Boolean;
var
  Open, Empty, Close: Integer;
begin
  Result := False;
  Open := Find(Text, '<' + Name + '>', From, Limit);
  Empty := Find(Text, '<' + Name + '/>', From, Limit);
  if (Empty >= 0) and ((Open < 0) or (Empty < Open)) then
  begin
    Start := Empty;
    Count := 0;
    Next := Empty + Length(Name) + 3;
    Result := True;
    Exit;
  end;
  if Open < 0 then
    Exit;
  Start := Open + Length(Name) + 2;
  Close := Find(Text, '</' + Name + '>', Start, Limit);
  if Close < 0 then
    Exit;
  Count := Close - Start;
  Next := Close + Length(Name) + 3;
  Result := True;
end;

function Slice(const Text: TBytes; Start, Count: Integer): TBytes;
begin
  Result := Copy(Text, Start, Count);
end;

function ResolvedText(const Text: TBytes): UnicodeString;
const
  References: array[0..4] of AnsiString = ('&amp;', '&lt;', '&gt;', '&quot;', '&apos;');
  Characters: array[0..4] of Byte = (Ord('&'), Ord('<'), Ord('>'), Ord('"'), Ord(''''));
var
  Plain: TBytes;
  I, N, R: Integer;
  Replaced: Boolean;
begin
  Plain := nil;
  SetLength(Plain, Length(Text));
  N := 0;
  I := 0;
  while I < Length(Text) do
  begin
    Replaced := False;
    if Text[I] = Ord('&') then
      for R := Low(References) to High(References) do
        if not Replaced and At(Text, References[R], I) then
        begin
          Plain[N] := Characters[R];
          Inc(I, Length(References[R]));
          Replaced := True;
        end;
    if not Replaced then
    begin
      Plain[N] := Text[I];
      Inc(I);
    end;
    Inc(N);
  end;
  SetLength(Plain, N);
  Result := TTolma.Decode(Plain);
end;

function NumberOf(const Text: TBytes; out Value: Integer): Boolean;
var
  First, Last, I, Digits: Integer;
  Number: Int64;
  Negative: Boolean;
begin
  First := 0;
  Last := Length(Text) - 1;
  while (First <= Last) and (Text[First] in [9, 10, 13, 32]) do
    Inc(First);
  while (Last >= First) and (Text[Last] in [9, 10, 13, 32]) do
    Dec(Last);
  Negative := (First <= Last) and (Text[First] = Ord('-'));
  if Negative then
    Inc(First);
  Number := 0;
  Digits := 0;
  Result := First <= Last;
  for I := First to Last do
    if not (Text[I] in [Ord('0')..Ord('9')]) then
      Result := False
    else if Number <= High(Integer) then
    begin
      Number := Number * 10 + (Text[I] - Ord('0'));
      Inc(Digits);
    end;
  if Negative then
    Number := -Number;
  Result := Result and (Digits > 0) and (Number >= Low(Integer)) and (Number <= High(Integer));
  if Result then
    Value := Integer(Number);
end;

{ One <Rueckgabe> or <Stack> entry, given as its content. }
function ReadEntry(const Content: TBytes; out Entry: TTolmaVerdictEntry): Boolean;
var
  Start, Count, Next: Integer;
begin
  Result := Element(Content, 'Code', 0, Length(Content), Start, Count, Next) and
    NumberOf(Slice(Content, Start, Count), Entry.Code);
  if Element(Content, 'Text', 0, Length(Content), Start, Count, Next) then
    Entry.Text := ResolvedText(Slice(Content, Start, Count))
  else
    Entry.Text := '';
end;

{ TTolma }

class procedure TTolma.Init(const Settings: TTolmaSettings);
const
  Names: array[TTolmaSetting] of AnsiString = ('ProxyServer', 'ProxyPort', 'ProxyUser', 'ProxyPwd',
    'TraceFile', 'TraceLevel', 'TargetIP', 'TargetFile', 'TargetPort');
var
  Values: array[TTolmaSetting] of TCText;
  Pairs: array of PAnsiChar;
  Setting: TTolmaSetting;
  N: Integer;
  Status: TStatus;
begin
  try
    SetLength(Pairs, 2 * System.Length(Settings.FGiven) + 1);
    N := 0;
    for Setting := Low(TTolmaSetting) to High(TTolmaSetting) do
      if Settings.Given(Setting) then
      begin
        Values[Setting] := CText(Settings.FValues[Setting], UnicodeString(Names[Setting]),
          Setting = tsProxyPassword);
        Pairs[N] := PAnsiChar(Names[Setting]);
        Pairs[N + 1] := CPointer(Values[Setting]);
        Inc(N, 2);
      end;
    Pairs[N] := nil;
    NivraInit(Ready(Status)^, @Status.Text[0], Status.Length, @Pairs[0]);
    Check(Status, 'NivraInit');
  finally
    Wipe(Values[tsProxyPassword]);
  end;
end;

class function TTolma.Build(const Data: TBytes; const Verfahren, Datenart, Vorgang, Testmerker,
  HerstellerID, DatenLieferant: UnicodeString; const TransportKey: UnicodeString): TBytes;
var
  CData: TCText;
  T: TCTexts;
  Status: TStatus;
  P: PAnsiChar;
begin
  CData := CDocument(Data, 'the data');
  T := CTexts([Verfahren, Datenart, Vorgang, Testmerker, HerstellerID, DatenLieferant, TransportKey],
    ['verfahren', 'datenart', 'vorgang', 'testmerker', 'herstellerid', 'datenLieferant', 'transportSchluessel']);
  P := NivraMakeVarnekXML(Ready(Status)^, @Status.Text[0], Status.Length, CPointer(CData), CPointer(T[0]),
    CPointer(T[1]), CPointer(T[2]), CPointer(T[3]), CPointer(T[4]), CPointer(T[5]), CPointer(T[6]));
  Result := Taken(P, Status, 'NivraMakeVarnekXML');
end;

class function TTolma.Seal(const Document: TBytes; out Key: TTolmaSessionKey): TBytes;
var
  Made: TTolmaSessionKey;
begin
  Key := nil;
  Made := TTolmaSessionKey.Create;
  try
    Result := Keyed(MakeVarnekXML, 'MakeVarnekXML', Document, Made.Bytes, Made.FLength);
  except
    Made.Free;
    raise;
  end;
  Key := Made;
end;

class function TTolma.SignUser(const Document: TBytes; Key: TTolmaSessionKey): TBytes;
begin
  CheckUsable(Key);
  Result := Keyed(EncodeSigUser, 'EncodeSigUser', Document, Key.Bytes, Key.FLength);
end;

class function TTolma.Transfer(const Document: TBytes; Key: TTolmaSessionKey): TTolmaAnswer;
begin
  CheckUsable(Key);
  Result.Document := Keyed(NivraTransfer, 'NivraTransfer', Document, Key.Bytes, Key.FLength);
end;

class function TTolma.ReadVerdict(const Answer: TBytes): TTolmaVerdict;
var
  Block, BlockEnd, Start, Count, Next: Integer;
  Entry: TTolmaVerdictEntry;
begin
  Block := Find(Answer, '<RC>', 0, Length(Answer));
  BlockEnd := -1;
  if Block >= 0 then
    BlockEnd := Find(Answer, '</RC>', Block, Length(Answer));
  if BlockEnd < 0 then
    raise ETolmaVerdict.Create('the answer has no return-code block <RC>');
  if not Element(Answer, 'Rueckgabe', Block, BlockEnd, Start, Count, Next) then
    raise ETolmaVerdict.Create('the answer''s return-code block has no <Rueckgabe>');
  if not ReadEntry(Slice(Answer, Start, Count), Entry) then
    raise ETolmaVerdict.Create('the answer''s return code is not a number');
  Result.Code := Entry.Code;
  Result.Text := Entry.Text;
  Result.Stack := nil;
  while Element(Answer, 'Stack', Next, BlockEnd, Start, Count, Next) do
  begin
    if not ReadEntry(Slice(Answer, Start, Count), Entry) then
      raise ETolmaVerdict.Create('a stack entry of the answer''s return-code block has no numeric code');
    SetLength(Result.Stack, Length(Result.Stack) + 1);
    Result.Stack[High(Result.Stack)] := Entry;
  end;
end;

class function TTolma.Validate(const Document: TBytes): TBytes;
var
  CXml: TCText;
  Status: TStatus;
  P: PAnsiChar;
begin
  CXml := CDocument(Document, 'the document');
  P := NivraValidateVarnekXML(Ready(Status)^, @Status.Text[0], Status.Length, CPointer(CXml));
  Result := Taken(P, Status, 'NivraValidateVarnekXML');
end;

class function TTolma.MakeTransportKey(const CommonName, Email, Organisation, OrgUnit, Locality,
  Country: UnicodeString): TTolmaTransportKey;
var
  T: TCTexts;
  Status: TStatus;
  Certificate, PrivateKey: PAnsiChar;
  CertificateText: UnicodeString;
  PrivateKeyText: TBytes;
begin
  T := CTexts([CommonName, Email, Organisation, OrgUnit, Locality, Country],
    ['commonName', 'email', 'organisation', 'unit', 'locality', 'country']);
  PrivateKey := nil;
  Certificate := Tolma.MakeTransportKey(Ready(Status)^, @Status.Text[0], Status.Length, CPointer(T[0]),
    CPointer(T[1]), CPointer(T[2]), CPointer(T[3]), CPointer(T[4]), CPointer(T[5]), @PrivateKey);
  try
    try
      CertificateText := TTolma.Decode(Taken(Certificate, Status, 'MakeTransportKey'));
      PrivateKeyText := Taken(PrivateKey, Status, 'MakeTransportKey', True);
    finally
      GiveBack(PrivateKey, True);
    end;
    Result := TTolmaTransportKey.Create(CertificateText, PrivateKeyText);
  finally
    Wipe(PrivateKeyText);
  end;
end;

class function TTolma.OpenPayload(const Answer: TBytes; Key: TTolmaTransportKey): TBytes;
var
  CXml, CCert, CKey: TCText;
  Status: TStatus;
  P: PAnsiChar;
begin
  if Key = nil then
    raise EArgumentException.Create('no transport key');
  CXml := CDocument(Answer, 'the answer');
  CCert := CText(Key.Certificate, 'the certificate');
  try
    CKey := CDocument(Key.PrivateKey, 'the private key');
    P := NivraDecodeVarnekXML_ND(Ready(Status)^, @Status.Text[0], Status.Length, CPointer(CXml),
      CPointer(CCert), CPointer(CKey));
    Result := Taken(P, Status, 'NivraDecodeVarnekXML_ND');
  finally
    Wipe(CKey);
  end;
end;

class function TTolma.Encode(const Text: UnicodeString): TBytes;
begin
  Result := Encoded(Text, 'the text', False, False);
end;

class function TTolma.Decode(const Bytes: TBytes): UnicodeString;
var
  I, J: Integer;
begin
  Result := '';
  SetLength(Result, Length(Bytes));
  for I := 0 to High(Bytes) do
  begin
    Result[I + 1] := WideChar(Bytes[I]);
    for J := Low(Iso885915Bytes) to High(Iso885915Bytes) do
      if Bytes[I] = Iso885915Bytes[J] then
        Result[I + 1] := WideChar(Iso885915Chars[J]);
  end;
end;

{$IFDEF MSWINDOWS}
{ Refuses a tolma.dll whose version resource names another major version
  than this unit's; on other systems the SONAME the program was linked with
  does that. The few Windows functions are declared here, so that Delphi and
  Free Pascal read them alike. }
type
  TFixedFileInfo = record
    Signature, StrucVersion, FileVersionMS, FileVersionLS: Cardinal;
  end;
  PFixedFileInfo = ^TFixedFileInfo;

function GetModuleHandleW(ModuleName: PWideChar): Pointer; stdcall; external 'kernel32.dll';
function GetModuleFileNameW(Module: Pointer; FileName: PWideChar; Size: Cardinal): Cardinal; stdcall;
  external 'kernel32.dll';
function GetFileVersionInfoSizeW(FileName: PWideChar; Handle: PCardinal): Cardinal; stdcall;
  external 'version.dll';
function GetFileVersionInfoW(FileName: PWideChar; Handle, Size: Cardinal; Data: Pointer): LongBool; stdcall;
  external 'version.dll';
function VerQueryValueW(Block: Pointer; SubBlock: PWideChar; var Buffer: Pointer; var Size: Cardinal): LongBool;
  stdcall; external 'version.dll';

procedure CheckLibraryVersion;
var
  Path: array[0..1023] of WideChar;
  Info: TBytes;
  Fixed: Pointer;
  Size: Cardinal;
  Major, Known: Integer;
  Name: UnicodeString;
begin
  Known := StrToInt(Copy(TolmaVersion, 1, Pos('.', TolmaVersion) - 1));
  if GetModuleFileNameW(GetModuleHandleW(TolmaLibrary), @Path[0], System.Length(Path)) = 0 then
    raise ETolmaVersion.Create(TolmaLibrary + ' is not loaded');
  Name := PWideChar(@Path[0]);
  SetLength(Info, GetFileVersionInfoSizeW(@Path[0], nil));
  if (System.Length(Info) = 0) or not GetFileVersionInfoW(@Path[0], 0, System.Length(Info), @Info[0]) or
    not VerQueryValueW(@Info[0], '\', Fixed, Size) then
    raise ETolmaVersion.Create(MessageText(Name + ' has no version resource'));
  Major := PFixedFileInfo(Fixed)^.FileVersionMS shr 16;
  if Major <> Known then
    raise ETolmaVersion.Create(MessageText(Name + ' is version ' + UnicodeString(IntToStr(Major)) +
      ', this unit knows version ' + UnicodeString(IntToStr(Known)) + ' only'));
end;

initialization
  CheckLibraryVersion;
{$ENDIF}
end.
