# The fuzz targets and their libFuzzer options, sourced by run.sh and
# minimise.sh (ROOT must be set).
TARGETS="base64 gunzip read_transfer_xml read_transfer_der transport_key_decode send_document sig_user
         escape_xml transfer_document tolma_string certificate_version append_answer settings exports"

# The options of target $1: input size bound and dictionary.
options() {
  case $1 in
    base64 | tolma_string | certificate_version) echo "-max_len=4096" ;;
    settings) echo "-max_len=4096 -dict=$ROOT/fuzz/settings.dict" ;;
    append_answer) echo "-max_len=8192" ;;
    gunzip) echo "-max_len=16385" ;;
    read_transfer_xml) echo "-max_len=8192 -dict=$ROOT/fuzz/markers.dict" ;;
    read_transfer_der) echo "-max_len=8192 -dict=$ROOT/fuzz/der.dict" ;;
    transport_key_decode) echo "-max_len=8192 -dict=$ROOT/fuzz/markers.dict" ;;
    *) echo "-max_len=4096 -dict=$ROOT/fuzz/markers.dict" ;;
  esac
}
