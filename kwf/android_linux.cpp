// Mobile hooks on a desktop system: nothing to do.
// Depends on nothing.
#include "kwf/android.h"

void kwf_android_support_helper(void) {}

void kwf_open_edit_box(void) {}

void kwf_show_soft_keyboard(void) {}
