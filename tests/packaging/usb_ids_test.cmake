# The udev rule's matches and the metadata's modaliases made from
# QUARVEL_USB_IDS: only the cameras given, never the shared test ID
# 1209:0001, and a clear refusal of what is no ID. Run as
#   cmake -DUSB_IDS_MODULE=packaging/usb_ids.cmake -P usb_ids_test.cmake
# Each case runs in a cmake of its own (a refusal ends that cmake).

cmake_minimum_required(VERSION 3.25)

if(DEFINED CASE_IDS)
  include(${USB_IDS_MODULE})
  quarvel_usb_id_matches("${CASE_IDS}" udev modalias seen)
  file(WRITE ${CASE_OUT} "${udev}\n--\n${modalias}\n--\n${seen}")
  return()
endif()

set(failures 0)
set(out ${CMAKE_CURRENT_BINARY_DIR}/usb_ids_case.txt)
# check(IDS RC UDEV MODALIAS MESSAGE): the exit status, the rule's lines, the
# modalias lines (each "" for none) and a text the messages must hold.
function(check ids rc udev modalias message)
  file(REMOVE ${out})
  execute_process(COMMAND ${CMAKE_COMMAND} "-DCASE_IDS=${ids}" -DCASE_OUT=${out}
                          -DUSB_IDS_MODULE=${USB_IDS_MODULE} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE got_rc ERROR_VARIABLE err OUTPUT_QUIET)
  set(got "")
  if(EXISTS ${out})
    file(READ ${out} got)
  endif()
  set(want "${udev}\n--\n${modalias}\n--\n")
  string(REGEX REPLACE "--\n[^\n]*$" "--\n" got_results "${got}")
  string(REGEX REPLACE "[ \n]+" " " err_flat "${err}")
  set(bad "")
  if(rc EQUAL 0 AND NOT got_rc EQUAL 0)
    set(bad "failed: ${err}")
  elseif(NOT rc EQUAL 0 AND got_rc EQUAL 0)
    set(bad "was accepted")
  elseif(rc EQUAL 0 AND NOT got_results STREQUAL want)
    set(bad "made\n${got}\ninstead of\n${want}")
  endif()
  if(NOT message STREQUAL "" AND NOT err_flat MATCHES "${message}")
    string(APPEND bad " (its messages lack \"${message}\": ${err_flat})")
  endif()
  if(NOT bad STREQUAL "")
    message(SEND_ERROR "QUARVEL_USB_IDS \"${ids}\" ${bad}")
  endif()
endfunction()

set(abcd "ATTR{idVendor}==\"abcd\", ATTR{idProduct}==\"1234\", TAG+=\"uaccess\"")
set(abcd_alias "<modalias>usb:vABCDp1234d*</modalias>")

# Nothing given, nothing granted.
check("" 0 "" "" "")
# A camera's IDs, whatever their case, once however often named.
check("ABCD:1234" 0 "${abcd}" "${abcd_alias}" "")
check("abcd:1234; ABCD:1234" 0 "${abcd}" "${abcd_alias}" "")
# Every product of a vendor.
check("abcd:*" 0 "ATTR{idVendor}==\"abcd\", TAG+=\"uaccess\"" "<modalias>usb:vABCDp*</modalias>" "")
# The shared test ID is left out, with a word why; the others stay.
check("1209:0001" 0 "" "" "1209:0001 left out")
check("abcd:1234;1209:0001" 0 "${abcd}" "${abcd_alias}" "shared test ID")
# Another product of pid.codes is a camera's own ID.
check("1209:0002" 0 "ATTR{idVendor}==\"1209\", ATTR{idProduct}==\"0002\", TAG+=\"uaccess\""
      "<modalias>usb:v1209p0002d*</modalias>" "")
# Refused: a vendor-wide grant that covers 1209:0001, and what is no ID.
check("1209:*" 1 "" "" "1209:\\* would grant 1209:0001")
foreach(bad "abcd" "abcd:12345" "abc:1234" "abcd:12g4" "abcd:1234,abcd:1235" "*:1234")
  check("${bad}" 1 "" "" "is not VENDOR:PRODUCT")
endforeach()
