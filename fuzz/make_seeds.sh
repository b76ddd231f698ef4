#!/bin/sh
# Writes a few valid seed inputs per target into $1/<target>/ (default
# /tmp/fuzz/corpus), made with the openssl, gzip and base64 tools. The first
# byte of some seeds is the target's mode selector (see each *_fuzzer.cpp).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-/tmp/fuzz/corpus}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
KEY=00112233445566778899aabbccddeeff0123456789abcdef
cd "$WORK"
. "$ROOT/fuzz/targets.sh"
for t in $TARGETS; do
  mkdir -p "$OUT/$t"
done
mode() { printf "\\$(printf %03o "$1")"; }
# Several bytes given as decimal values.
b() { for v in "$@"; do mode "$v"; done; }

printf '<Quittung>angenommen: \344\366\374</Quittung>' > text
head -c 3000 /dev/urandom | base64 > random.b64
yes '<Zeile>Ein Text, der sich gut packen laesst &amp; wiederholt</Zeile>' | head -n 400 > long
gzip -c text > text.gz
gzip -c long > long.gz
: > empty && gzip -c empty > empty.gz
cat text.gz long.gz > two.gz
for f in text long; do
  openssl cms -EncryptedData_encrypt -des3 -secretkey $KEY -binary -outform DER -in $f.gz -out $f.p7
done

# The transport key of the decode target: the built-in pair unless named.
CERT_DER=${TOLMA_FUZZ_CERT_DER:-}
if [ -z "$CERT_DER" ]; then
  sed -n '/kBuiltinCertificate/,/;/p' "$ROOT/fuzz/transport_key_pair.h" | grep '"' | tr -d ' ";' | base64 -d > cert.der
  CERT_DER=cert.der
fi
openssl x509 -inform DER -in "$CERT_DER" -out cert.pem
openssl smime -encrypt -des3 -binary -outform DER -in text.gz -out text.env cert.pem
openssl cms -encrypt -des3 -binary -recip cert.pem -outform DER -in long.gz -out long.env

head_answer='<?xml version="1.0" encoding="ISO-8859-15"?><Varnek><TransferHeader><RC><Rueckgabe><Code>0</Code></Rueckgabe></RC></TransferHeader><DatenTeil>'
tail_answer='</DatenTeil></Varnek>'

# base64
cp random.b64 "$OUT/base64/random"
printf 'YWJj\r\nZA==' > "$OUT/base64/padded"
printf '' > "$OUT/base64/empty"

# gunzip: selector byte, then the member
for f in text long empty two; do
  { mode 0; cat $f.gz; } > "$OUT/gunzip/$f"
  { mode 1; cat $f.gz; } > "$OUT/gunzip/$f-limited"
done

# read_transfer_xml: even = data part only, odd = whole answer
for f in text long; do
  { mode 0; base64 -w 64 $f.p7 | head -c -1; } > "$OUT/read_transfer_xml/$f-part"
  { mode 1; printf '%s' "$head_answer"; base64 -w 0 $f.p7; printf '%s' "$tail_answer"; } \
    > "$OUT/read_transfer_xml/$f-answer"
done
{ mode 1; printf '%s%s' "$head_answer" "$tail_answer"; } > "$OUT/read_transfer_xml/empty-part"

# read_transfer_der: 0 = DER, 1 = gzip member, 2 = text
{ mode 0; cat text.p7; } > "$OUT/read_transfer_der/text-der"
{ mode 0; cat long.p7; } > "$OUT/read_transfer_der/long-der"
{ mode 1; cat two.gz; } > "$OUT/read_transfer_der/member"
{ mode 2; cat text; } > "$OUT/read_transfer_der/text"
# other content types and ciphers made by the tool
openssl cms -data_create -binary -outform DER -in text.gz -out data.p7
{ mode 0; cat data.p7; } > "$OUT/read_transfer_der/data-der"
{ mode 0; cat text.env; } > "$OUT/read_transfer_der/enveloped-der"
for c in aes192 camellia192 aria192 aes-192-ecb; do
  openssl cms -EncryptedData_encrypt -$c -secretkey $KEY -binary -outform DER -in text.gz -out $c.p7
  { mode 0; cat $c.p7; } > "$OUT/read_transfer_der/$c-der"
done
openssl cms -EncryptedData_encrypt -aes128 -secretkey 00112233445566778899aabbccddeeff -binary -outform DER \
  -in text.gz -out aes128.p7
{ mode 0; cat aes128.p7; } > "$OUT/read_transfer_der/aes128-der"
# mode 3: NID (2 bytes), parameter shape, parameter length, content shape,
# parameter bytes, content. Shape 1/8: an 8-byte IV; content 3: encrypted.
for nid in 44 33 61 422 423 424 789 898 899 900 905 959 752 1124 1018 1198 246 37; do
  hi=$((nid / 256)); lo=$((nid % 256))
  { mode 3; mode $hi; mode $lo; mode 1; mode 8; mode 3; printf '\020\062\124\166\230\272\334\376'; cat text.gz; } \
    > "$OUT/read_transfer_der/nid-$nid"
  { mode 3; mode $hi; mode $lo; mode 0; mode 0; mode 3; cat text.gz; } > "$OUT/read_transfer_der/nid-$nid-noparam"
done

# transport_key_decode: 0 = document, 1 = DER, 2 = gzip member, 3 = text
{ mode 0; printf '<Datei><Nutzdaten>'; base64 -w 64 text.env; printf '</Nutzdaten></Datei>'; } \
  > "$OUT/transport_key_decode/document"
{ mode 1; cat text.env; } > "$OUT/transport_key_decode/smime-der"
{ mode 1; cat long.env; } > "$OUT/transport_key_decode/cms-der"
{ mode 2; cat long.gz; } > "$OUT/transport_key_decode/member"
{ mode 3; cat text; } > "$OUT/transport_key_decode/text"

# send_document and sig_user: transfer documents
transfer='<?xml version="1.0" encoding="ISO-8859-15"?><Varnek xmlns="http://www.varnek.de/2002/XMLSchema"><TransferHeader version="8"><Verfahren>Meldung</Verfahren><DatenArt>Monat</DatenArt><Vorgang>send-Auth</Vorgang><Testmerker>482913706</Testmerker><SigUser><SigPruefung/><UserInfo><User id="1"><Name></Name></User></UserInfo><Sig/></SigUser><HerstellerID>48213</HerstellerID><DatenLieferant>Kuehnlein &amp; Co</DatenLieferant><Datei><Verschluesselung>PKCS#7v1.5</Verschluesselung><Kompression>GZIP</Kompression><DatenGroesse>12</DatenGroesse>'
rest='</Datei><VersionClient>Wendrapol: 2006.2.0.0</VersionClient></TransferHeader><DatenTeil><Nutzdaten>abc</Nutzdaten></DatenTeil></Varnek>'
printf '%s<TransportSchluessel/>%s' "$transfer" "$rest" > "$OUT/send_document/empty-key"
printf '%s<TransportSchluessel>MIIBCgKCAQEA</TransportSchluessel>%s' "$transfer" "$rest" > "$OUT/send_document/key"
printf '<Varnek><DatenLieferant>x</DatenLieferant><DatenGroesse></DatenGroesse><TransportSchluessel a="b">k</TransportSchluessel><DatenTeil></DatenTeil></Varnek>' \
  > "$OUT/send_document/no-declaration"
cp "$OUT/send_document/key" "$OUT/sig_user/transfer"
printf '<a><SigUser></SigUser></a>' > "$OUT/sig_user/empty-block"
printf '<a>no block</a>' > "$OUT/sig_user/no-block"

# escape_xml
printf 'Kuehn & S\366hne <GmbH> "a" '"'"'b'"'"' &amp; &lt;&gt;&quot;&apos; &#38;' > "$OUT/escape_xml/mixed"
printf '&&amp;&amp' > "$OUT/escape_xml/ampersands"

# transfer_document: seven NUL-terminated header values, then the text
printf 'Meldung\000Monat\000send-Auth\000482913706\00048213\000Kuehn & Co\000MIIB\000<Daten><DatenTeil><N>1</N></DatenTeil></Daten>' \
  > "$OUT/transfer_document/full"
printf '<DatenTeil></DatenTeil>' > "$OUT/transfer_document/defaults"
printf '<DatenTeil>open' > "$OUT/transfer_document/no-end"

# certificate_version: certificates with a version field (v3)
cp "$CERT_DER" "$OUT/certificate_version/v3"
cp "$ROOT/certs/recipient.der" "$OUT/certificate_version/recipient"

# tolma_string: operation pairs
printf '\000\012\001\047\002\100\003\101\004\020\005\377\006\000\007\000\010\005\002\003' > "$OUT/tolma_string/ops"
# append_answer: the answer's start text and a NUL, then pieces: head byte
# (shape << 6 | length >> 8), length & 255, the piece. Shapes: 0 = 1 x n,
# 1 = n x 1, 2 = 2 x n/2, 3 = no bytes (0x20: size 0, 0x10: null pointer).
{ printf 'Vorab\000'; b 0 22; printf '<Antwort>Teil eins</A>'; b 64 7; printf 'zwei\000xy'; b 128 4; printf 'drei'
  b 192 0 240 0; } > "$OUT/append_answer/pieces"
{ printf '\000'; b 3 232; head -c 1000 long; b 67 232; head -c 1000 long; } > "$OUT/append_answer/long"

# settings: calls of tokens (pick << 3 | kind) and their texts. Kind 0-3: the
# setting `pick` (ProxyServer ProxyPort ProxyUser ProxyPwd TraceFile
# TraceLevel TargetIP TargetFile TargetPort) and a value; 4: any name and a
# value; 5: a setting name in other letters; 6: a name without value; 7: the
# end of the call (pick 1: a null array, pick 2: pairs behind the end).
# A TraceFile value's first byte picks a fixed file: 1, 2 (3: unopenable).
{ b 0; printf 'proxy.example\000'; b 8; printf '3128\000'; b 16; printf 'nutzer\000'; b 24; printf 'geheim\000'
  b 32; printf '\001\000'; b 40; printf '9\000'; b 48; printf '127.0.0.1\000'; b 56; printf '/Varnek2/EMS\000'
  b 64; printf '8080\000'; b 7; } > "$OUT/settings/all"
{ b 32; printf '\002\000'; b 40; printf '0\000'; b 0; printf 'vorher\000'; b 22 24; printf 'danach\000'; b 7; } \
  > "$OUT/settings/odd-count"
{ b 32; printf '\002\000'; b 4; head -c 80 /dev/zero | tr '\0' 'N'; printf '\000Wert\000'; b 23
  b 5; printf 'klein\000'; b 7 15; } > "$OUT/settings/unknown-names"
{ b 32; printf '\001\000'; b 40; printf '%s\000' -1; b 7; b 40; printf ' +12x\000'; b 64; printf '99999999999\000'; b 7
  b 32; printf '\003\000'; b 7; b 32; printf '\000'; b 40; printf '\000'; b 7; } > "$OUT/settings/levels"

# exports: calls, each an operation byte (0 NivraInit, 1 NivraMakeVarnekXML,
# 2 NivraValidateVarnekXML, 3 MakeVarnekXML, 4 EncodeSigUser,
# 5 NivraDecodeVarnekXML_ND, 6 NivraTransfer, 7 FreeMemory of nothing), its
# arguments and a status shape byte (8: full; 0 no buffer, 1 size 0,
# 2 negative, 3 one byte, 4-7 short, 14 no length, 15 no code pointer). A
# text argument byte: 0 null, 1-2 an earlier document (index: byte >> 3),
# else a text follows.
values() { for v in Meldung Monat send-Offen 000000000 48213 'Kuehn & Co' ''; do b 1; printf '%s\000' "$v"; done; }
{ b 1 1; values; b 8
  b 3 9 2 8
  b 4 17 3 5
  b 2 9 3
  b 5 1; printf 'Bescheid: erstattet\000'; b 2 2 4
  b 6 3 17 15
  b 7
  b 0 32; printf '\001\000'; b 40; printf '9\000'; b 7 0
  b 3 9 2 8; } > "$OUT/exports/chain"
{ b 1 0 0 0 0 0 0 0 0 2
  b 2 0 1
  b 2 3; printf 'kein Ende\000'; b 14
  b 1 3; printf '<a>ohne Teil</a>\000'; values; b 6
  b 1 3; printf '<DatenTeil>offen\000'; values; b 7
  b 3 3; printf '<Daten/>\000'; b 0 8
  b 3 3; printf '<Daten/>\000'; b 1 8
  b 3 0 2 8
  b 4 0 3 8
  b 4 3; printf '<SigUser>x</SigUser>\000'; b 2 8
  b 4 3; printf '<SigUser>x</SigUser>\000'; b 1 8
  b 5 0 0 2 2 8
  b 5 0 3; printf '<Datei><Nutzdaten>bm8=</Nutzdaten></Datei>\000'; b 1; printf 'kein Zertifikat\000'; b 2 8
  b 6 0 0 8
  b 0 4; printf 'Unbekannt\000Wert\000'; b 7 3
  b 0 22 7 8
  b 0 15 8; } > "$OUT/exports/errors"
{ b 0 32; printf '\002\000'; b 40; printf '%s\000' -1; b 7 8
  b 1 1; values; b 8
  b 3 9 2 8
  b 6 7 17 8; } > "$OUT/exports/proxy"
echo "seeds in $OUT"
