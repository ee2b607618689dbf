#!/usr/bin/env bash
# Signs Windows programs and packages (Libranto.exe, an MSI) with Authenticode, SHA-256, through
# osslsigncode (Debian package osslsigncode).
#
#   tools/sign.sh --cert CERT --key KEY [OPTIONS] FILE...
#   tools/sign.sh --pkcs12 BUNDLE.p12 [OPTIONS] FILE...
#
#   --cert FILE       the code-signing certificate, PEM or DER; a PEM file may hold the chain after it
#   --key FILE        its private key, PEM or DER
#   --pkcs12 FILE     certificate, chain and key in one PKCS#12 file
#   --timestamp URL   an RFC 3161 time-stamp server; may be given more than once (each is tried
#                     in turn). Without it the signature carries no time stamp and stops being
#                     valid when the certificate expires.
#   --description T   the name Windows shows for the signed file (signtool's /d)
#   --url URL         the publisher's web page (signtool's /du)
#   --out FILE        write the signed file there instead of signing in place (one FILE only)
#
# The password of a PKCS#12 file or of an encrypted key is read from the environment variable
# LIBRANTO_SIGN_PASSWORD and handed to osslsigncode on its standard input: a command line is
# visible to every process on the machine. A file that is signed already gets a new signature
# in place of the old one.
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}
fail() { echo "sign: $*" >&2; exit 1; }

cert= key= pkcs12= out= description= url=
timestamps=()
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cert) cert=${2:?}; shift 2 ;;
    --key) key=${2:?}; shift 2 ;;
    --pkcs12) pkcs12=${2:?}; shift 2 ;;
    --timestamp) timestamps+=("${2:?}"); shift 2 ;;
    --description) description=${2:?}; shift 2 ;;
    --url) url=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --password*|--pass*) fail "no password on the command line: set LIBRANTO_SIGN_PASSWORD" ;;
    -h|--help) usage ;;
    --) shift; files+=("$@"); break ;;
    -*) echo "sign: unknown option $1" >&2; usage ;;
    *) files+=("$1"); shift ;;
  esac
done

command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (Debian package osslsigncode)"
[ ${#files[@]} -gt 0 ] || usage
if [ -n "$pkcs12" ]; then
  [ -z "$cert$key" ] || fail "give either --pkcs12 or --cert with --key, not both"
  [ -f "$pkcs12" ] || fail "no PKCS#12 file $pkcs12"
  [ -n "${LIBRANTO_SIGN_PASSWORD+set}" ] || fail "set LIBRANTO_SIGN_PASSWORD to the PKCS#12 file's password"
  credentials=(-pkcs12 "$pkcs12")
else
  [ -n "$cert" ] && [ -n "$key" ] || fail "give --cert and --key, or --pkcs12"
  [ -f "$cert" ] || fail "no certificate file $cert"
  [ -f "$key" ] || fail "no key file $key"
  credentials=(-certs "$cert" -key "$key")
fi
[ -z "$out" ] || [ ${#files[@]} -eq 1 ] || fail "--out takes one file"

options=(-h sha256)
[ -z "$description" ] || options+=(-n "$description")
[ -z "$url" ] || options+=(-i "$url")
for server in "${timestamps[@]}"; do
  options+=(-ts "$server")
done
if [ -n "${LIBRANTO_SIGN_PASSWORD+set}" ]; then
  options+=(-readpass -)
fi

for file in "${files[@]}"; do
  [ -f "$file" ] || fail "no file $file"
  target=${out:-$file}
  # Written beside the target and moved over it only when signing succeeded: a failed run
  # leaves no half-signed file behind.
  partial=$(mktemp "$target.signing.XXXXXX")
  trap 'rm -f "$partial" "$partial".*' EXIT
  input=$file
  if osslsigncode extract-signature -in "$file" -out "$partial.old" >/dev/null 2>&1; then
    # osslsigncode adds to an existing signature only with -nest: sign the bare file instead.
    rm -f "$partial.old"
    osslsigncode remove-signature -in "$file" -out "$partial.bare" >/dev/null || fail "cannot remove the signature of $file"
    input=$partial.bare
  fi
  rm -f "$partial" "$partial.old"
  status=0
  if [ -n "${LIBRANTO_SIGN_PASSWORD+set}" ]; then
    printf '%s' "$LIBRANTO_SIGN_PASSWORD" |
      osslsigncode sign "${credentials[@]}" "${options[@]}" -in "$input" -out "$partial" >"$partial.log" 2>&1 ||
      status=$?
  else
    osslsigncode sign "${credentials[@]}" "${options[@]}" -in "$input" -out "$partial" </dev/null >"$partial.log" 2>&1 ||
      status=$?
  fi
  [ "$input" = "$file" ] || rm -f "$input"
  if [ $status -ne 0 ]; then
    cat "$partial.log" >&2
    rm -f "$partial" "$partial.log"
    fail "signing $file failed"
  fi
  rm -f "$partial.log"
  chmod --reference="$file" "$partial"
  mv -f "$partial" "$target"
  trap - EXIT
  echo "signed $target"
done
