{ Files a small monthly report with the clearing service at HOST PORT through
  the unit Tolma and prints the service's verdict.

    file_filing HOST PORT

  Exit code: 0 when the service accepted the filing (verdict 0), 1 when a
  call failed or the filing was refused, 2 on wrong usage. }
program file_filing;

{$IFDEF FPC}{$mode delphi}{$H+}{$ENDIF}
{$IFDEF MSWINDOWS}{$APPTYPE CONSOLE}{$ENDIF}

uses
  SysUtils, Tolma;

const
  Data = '<Anmeldung><DatenTeil><Monatsbericht version="3" zeitraum="2026-11"><Position nr="1">' +
    '<Bemessung>48213.00</Bemessung><Betrag>9160.47</Betrag></Position></Monatsbericht></DatenTeil></Anmeldung>';
  Supplier = 'Gebr'#$FC'der K'#$FC'hn & S'#$F6'hne OHG';

var
  Port: Integer;
  Settings: TTolmaSettings;
  Key: TTolmaSessionKey;
  Sending: TBytes;
  Verdict: TTolmaVerdict;
begin
  if (ParamCount <> 2) or not TryStrToInt(ParamStr(2), Port) then
  begin
    WriteLn(ErrOutput, 'usage: file_filing HOST PORT');
    Halt(2);
  end;
  try
    Settings.TargetIP := UnicodeString(ParamStr(1));
    Settings.TargetPort := Port;
    Settings.TargetFile := '/Varnek2/EMS';
    TTolma.Init(Settings);
    Sending := TTolma.Seal(TTolma.Build(TTolma.Encode(Data), 'Meldung', 'Monatsbericht', 'send-Auth',
      '482913706', '48213', Supplier), Key);
    try
      Verdict := TTolma.Transfer(TTolma.SignUser(Sending, Key), Key).Verdict;
    finally
      Key.Free;
    end;
    WriteLn('verdict: ', Verdict.Code);
    if not Verdict.Accepted then
      ExitCode := 1;
  except
    on E: Exception do
    begin
      WriteLn(ErrOutput, E.Message);
      ExitCode := 1;
    end;
  end;
end.
