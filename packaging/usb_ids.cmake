# The cameras' USB IDs for the udev rule and the AppStream hardware list.
#
# quarvel_usb_id_matches(IDS UDEV_VAR MODALIAS_VAR SEEN_VAR) turns IDS
# (VVVV:PPPP pairs in hex, PPPP may be "*") into the rule's match lines, the
# metadata's <modalias> lines and the pairs kept, each empty when no pair is
# kept. udev compares the sysfs attributes idVendor and idProduct, which the
# kernel writes as four lower-case hex digits; a modalias carries them
# upper-case (usb:v1209p0001d0100dc...).
#
# 1209:0001 is the test ID of pid.codes, shared by every prototype that has no
# ID of its own, and the demo camera's: a rule for it would hand any such
# device to the user at the seat. It is left out (the demo needs no rule), and
# 1209:*, which covers it, is refused.

function(quarvel_usb_id_matches ids udev_var modalias_var seen_var)
  set(hex4 "[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]")
  set(udev "")
  set(modalias "")
  set(seen "")
  foreach(pair IN LISTS ids)
    string(STRIP "${pair}" pair)
    if(pair STREQUAL "")
      continue()
    endif()
    if(NOT pair MATCHES "^(${hex4}):(${hex4}|\\*)$")
      message(FATAL_ERROR "QUARVEL_USB_IDS: \"${pair}\" is not VENDOR:PRODUCT with four hex digits each "
                          "(e.g. abcd:1234, or abcd:* for every product of a vendor); separate pairs with \";\".")
    endif()
    string(TOLOWER "${CMAKE_MATCH_1}" vendor)
    string(TOLOWER "${CMAKE_MATCH_2}" product)
    if(vendor STREQUAL "1209" AND product STREQUAL "*")
      message(FATAL_ERROR "QUARVEL_USB_IDS: 1209:* would grant 1209:0001, the shared test ID of pid.codes "
                          "(the demo camera's); give the cameras' own product IDs.")
    endif()
    if(vendor STREQUAL "1209" AND product STREQUAL "0001")
      message(WARNING "QUARVEL_USB_IDS: 1209:0001 left out: it is the shared test ID of pid.codes (the demo "
                      "camera's), which no rule grants; the demo needs none.")
      continue()
    endif()
    if("${vendor}:${product}" IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${vendor}:${product}")
    string(TOUPPER "${vendor}" VENDOR)
    string(TOUPPER "${product}" PRODUCT)
    if(product STREQUAL "*")
      string(APPEND udev "ATTR{idVendor}==\"${vendor}\", TAG+=\"uaccess\"\n")
      string(APPEND modalias "    <modalias>usb:v${VENDOR}p*</modalias>\n")
    else()
      string(APPEND udev "ATTR{idVendor}==\"${vendor}\", ATTR{idProduct}==\"${product}\", TAG+=\"uaccess\"\n")
      string(APPEND modalias "    <modalias>usb:v${VENDOR}p${PRODUCT}d*</modalias>\n")
    endif()
  endforeach()
  string(STRIP "${udev}" udev)
  string(STRIP "${modalias}" modalias)
  set(${udev_var} "${udev}" PARENT_SCOPE)
  set(${modalias_var} "${modalias}" PARENT_SCOPE)
  set(${seen_var} "${seen}" PARENT_SCOPE)
endfunction()
