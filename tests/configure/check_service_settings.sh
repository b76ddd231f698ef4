#!/usr/bin/env bash
# Configures the project for real in a build folder of its own, the way a
# build for the real service is configured, and checks what the configure
# refuses (cmake/TolmaCheckServiceSettings.cmake):
#   - a service build (its own RSA certificate, made here with the openssl
#     tool, and addresses outside loopback) configures, and its
#     clearing_service component installs without the test-only key;
#   - the default build (stand-in, loopback) installs that key, so the check
#     above is not empty;
#   - each bad setting of the table fails the configure with its message.
# Nothing is built; the folder is configured again for each row, which takes
# a fraction of a second once the compilers are known.
#   check_service_settings.sh CMAKE SOURCE_DIR [cmake options...]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 CMAKE SOURCE_DIR [cmake options...]" >&2; exit 2; }
cmake=$1 source=$2
shift 2
# The options of the build that runs this (its generator and toolchain).
build_options=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/tolma-configure.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=$work/build
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Certificates made for this run: the service's (RSA), and ones the build
# must refuse.
(
  cd "$work"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa-key.pem -subj /CN=service -days 2 \
    -outform DER -out service.der
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec-key.pem -subj /CN=ec \
    -days 2 -outform DER -out ec.der
  openssl req -x509 -newkey rsa-pss -pkeyopt rsa_keygen_bits:2048 -nodes -keyout pss-key.pem -subj /CN=pss \
    -days 2 -outform DER -out pss.der
  openssl x509 -inform DER -in service.der -outform PEM -out service.pem
  openssl pkcs8 -topk8 -nocrypt -in rsa-key.pem -outform DER -out rsa-key-pkcs8.der
  openssl rsa -in rsa-key.pem -traditional -outform DER -out rsa-key-pkcs1.der
  head -c 400 service.der >truncated.der
  { cat service.der; printf '\0'; } >trailing.der
  printf 'not a certificate\n' >text.der
  : >empty.der
  cp "$source/certs/recipient.der" stand-in-copy.der
) 2>"$work/openssl.log" || { cat "$work/openssl.log" >&2; exit 1; }

service_settings=(-DTOLMA_RECIPIENT_CERTIFICATE="$work/service.der"
                  "-DTOLMA_CLEARING_SERVERS=192.0.2.1;192.0.2.2;198.51.100.3;203.0.113.4"
                  -DTOLMA_CLEARING_SERVER_PORT=443)
# configure OPTION...: the service settings, then OPTION over them.
configure() {
  "$cmake" -S "$source" -B "$build" "${build_options[@]}" -DTOLMA_BUILD_TESTS=OFF -DTOLMA_BUILD_BENCHMARKS=OFF \
    -DTOLMA_BUILD_EXAMPLES=OFF "${service_settings[@]}" "$@" >"$work/output" 2>&1
}
# install_clearing_service PREFIX: the clearing_service component into
# PREFIX. The program is not built here; an empty file stands in for it.
install_clearing_service() {
  mkdir -p "$build/tools/clearing_service"
  : >"$build/tools/clearing_service/clearing_service"
  "$cmake" --install "$build" --component clearing_service --prefix "$1" >"$work/output" 2>&1 ||
    { cat "$work/output" >&2; fail "installing the clearing_service component into $1 failed"; }
}

echo "--- a service build configures and installs no test key"
if configure; then
  install_clearing_service "$work/service-prefix"
  [ -e "$work/service-prefix/bin/clearing_service" ] || fail "the service build installs no clearing service"
  key=$(find "$work/service-prefix" -name '*key*')
  [ -z "$key" ] || fail "the service build installs $key"
else
  cat "$work/output" >&2
  fail "the service build does not configure"
fi

# accept OPTION...: the service build with OPTION over it configures.
accept() {
  configure "$@" || { cat "$work/output" >&2; fail "refused: $*"; }
}
# refuse MESSAGE OPTION...: the service build with OPTION over it fails to
# configure with MESSAGE.
refuse() {
  local message=$1
  shift
  if configure "$@"; then
    fail "configured: $*"
  elif ! tr -s ' \n' ' ' <"$work/output" | grep -qF -- "$message"; then
    cat "$work/output" >&2
    fail "refused without \"$message\": $*"
  fi
}

echo "--- the default build installs the test key"
if configure -DTOLMA_RECIPIENT_CERTIFICATE="$source/certs/recipient.der" \
             "-DTOLMA_CLEARING_SERVERS=127.0.0.1;127.0.0.2;127.0.0.3;127.0.0.4" -DTOLMA_CLEARING_SERVER_PORT=80; then
  install_clearing_service "$work/default-prefix"
  [ -e "$work/default-prefix/share/tolma/certs/test-only-recipient-key.pem" ] ||
    fail "the default build installs no test key"
else
  cat "$work/output" >&2
  fail "the default build does not configure"
fi

echo "--- settings accepted"
# The stand-in (or a copy) with loopback anywhere in 127.0.0.0/8.
accept -DTOLMA_RECIPIENT_CERTIFICATE="$work/stand-in-copy.der" \
       "-DTOLMA_CLEARING_SERVERS=127.0.0.1;127.255.255.255;127.0.0.0;127.1.2.3"
# The ends of the ranges.
accept "-DTOLMA_CLEARING_SERVERS=0.0.0.0;255.255.255.255;10.0.0.1;127.0.0.1" -DTOLMA_CLEARING_SERVER_PORT=1
accept -DTOLMA_CLEARING_SERVER_PORT=65535

echo "--- settings refused"
stand_in="which is not a loopback address, but TOLMA_RECIPIENT_CERTIFICATE"
not_address="is not a dotted IPv4 address (four decimal numbers 0 to 255 without leading zeros"
not_port="is not a TCP port (a decimal number 1 to 65535 without leading zeros)"
not_certificate="is not a DER X.509 certificate with an RSA key:"
# A service's addresses, or one of them, with the stand-in, also as a copy.
refuse "TOLMA_CLEARING_SERVERS names 192.0.2.1, $stand_in ($source/certs/recipient.der) is the project's stand-in" \
  -DTOLMA_RECIPIENT_CERTIFICATE="$source/certs/recipient.der"
refuse "TOLMA_CLEARING_SERVERS names 10.0.0.4, $stand_in ($work/stand-in-copy.der) is the project's stand-in" \
  -DTOLMA_RECIPIENT_CERTIFICATE="$work/stand-in-copy.der" "-DTOLMA_CLEARING_SERVERS=127.0.0.1;127.0.0.2;127.0.0.3;10.0.0.4"
# Addresses: a number over 255, a host name (never resolved), three or five
# numbers, a leading zero (octal to some parsers), blanks, an empty row.
refuse "TOLMA_CLEARING_SERVERS: '127.0.0.300' $not_address" "-DTOLMA_CLEARING_SERVERS=127.0.0.1;127.0.0.2;127.0.0.3;127.0.0.300"
refuse "TOLMA_CLEARING_SERVERS: '256.1.1.1' $not_address" "-DTOLMA_CLEARING_SERVERS=256.1.1.1;1.1.1.1;1.1.1.1;1.1.1.1"
refuse "TOLMA_CLEARING_SERVERS: 'localhost' $not_address" "-DTOLMA_CLEARING_SERVERS=localhost;127.0.0.2;127.0.0.3;127.0.0.4"
refuse "TOLMA_CLEARING_SERVERS: '127.0.1' $not_address" "-DTOLMA_CLEARING_SERVERS=127.0.1;127.0.0.2;127.0.0.3;127.0.0.4"
refuse "TOLMA_CLEARING_SERVERS: '1.2.3.4.5' $not_address" "-DTOLMA_CLEARING_SERVERS=1.2.3.4.5;127.0.0.2;127.0.0.3;127.0.0.4"
refuse "TOLMA_CLEARING_SERVERS: '127.0.0.010' $not_address" "-DTOLMA_CLEARING_SERVERS=127.0.0.010;127.0.0.2;127.0.0.3;127.0.0.4"
refuse "TOLMA_CLEARING_SERVERS: ' 127.0.0.1' $not_address" "-DTOLMA_CLEARING_SERVERS= 127.0.0.1;127.0.0.2;127.0.0.3;127.0.0.4"
refuse "TOLMA_CLEARING_SERVERS: '' $not_address" "-DTOLMA_CLEARING_SERVERS=127.0.0.1;;127.0.0.3;127.0.0.4"
refuse "TOLMA_CLEARING_SERVERS: the server table needs four addresses separated by semicolons, got 3" \
  "-DTOLMA_CLEARING_SERVERS=127.0.0.1;127.0.0.2;127.0.0.3"
refuse "TOLMA_CLEARING_SERVERS: the server table needs four addresses separated by semicolons, got 5" \
  "-DTOLMA_CLEARING_SERVERS=127.0.0.1;127.0.0.2;127.0.0.3;127.0.0.4;127.0.0.5"
# Ports: out of range, not a number, octal in C, negative, empty, longer
# than any number CMake can hold.
for port in 70000 65536 0 abc 080 -1 "" " 80" 123456789012345678901234567890; do
  refuse "TOLMA_CLEARING_SERVER_PORT: '$port' $not_port" "-DTOLMA_CLEARING_SERVER_PORT=$port"
done
# Certificates: missing, empty, PEM, not DER at all, a private key (in both
# DER forms; PKCS#8 names rsaEncryption too), cut short, trailing bytes, a
# key other than RSA (EC, and RSA-PSS, which cannot encrypt).
refuse "TOLMA_RECIPIENT_CERTIFICATE: no file $work/missing.der" -DTOLMA_RECIPIENT_CERTIFICATE="$work/missing.der"
refuse "TOLMA_RECIPIENT_CERTIFICATE: $work/empty.der $not_certificate the file is empty" \
  -DTOLMA_RECIPIENT_CERTIFICATE="$work/empty.der"
refuse "TOLMA_RECIPIENT_CERTIFICATE: $work/service.pem $not_certificate it is PEM text" \
  -DTOLMA_RECIPIENT_CERTIFICATE="$work/service.pem"
refuse "TOLMA_RECIPIENT_CERTIFICATE: $work/text.der $not_certificate it does not begin with a DER SEQUENCE" \
  -DTOLMA_RECIPIENT_CERTIFICATE="$work/text.der"
for key in rsa-key-pkcs8.der rsa-key-pkcs1.der; do
  refuse "TOLMA_RECIPIENT_CERTIFICATE: $work/$key $not_certificate it is not a certificate" \
    -DTOLMA_RECIPIENT_CERTIFICATE="$work/$key"
done
refuse "TOLMA_RECIPIENT_CERTIFICATE: $work/truncated.der $not_certificate the length of its outer SEQUENCE does not fit the file" \
  -DTOLMA_RECIPIENT_CERTIFICATE="$work/truncated.der"
refuse "TOLMA_RECIPIENT_CERTIFICATE: $work/trailing.der $not_certificate the file holds" \
  -DTOLMA_RECIPIENT_CERTIFICATE="$work/trailing.der"
refuse "TOLMA_RECIPIENT_CERTIFICATE: $work/ec.der $not_certificate its public key's algorithm is 1.2.840.10045.2.1, not rsaEncryption" \
  -DTOLMA_RECIPIENT_CERTIFICATE="$work/ec.der"
refuse "TOLMA_RECIPIENT_CERTIFICATE: $work/pss.der $not_certificate its public key's algorithm is 1.2.840.113549.1.1.10, not rsaEncryption" \
  -DTOLMA_RECIPIENT_CERTIFICATE="$work/pss.der"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "configure checks passed"
