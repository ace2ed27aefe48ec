// The words that tell the user what is wrong with the phone link and what to do next: the float
// window's balloon shows them, and the manage page's hint shows the same words (its script holds
// a copy that the page test compares with these, key by key).
#pragma once
#include "device/phone_trouble.h"

struct UsbHintText {
    const wchar_t* title;
    const wchar_t* text;
};

// The words for `trouble`; both empty for None.
UsbHintText UsbHintFor(phone_trouble::Trouble trouble);
