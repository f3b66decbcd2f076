// Hooks for mobile builds (platform support, edit box, soft keyboard). On desktop systems
// they do nothing; the main loop still calls the first once per tick.
// Depends on nothing.
#pragma once

// Per-tick platform housekeeping.
void kwf_android_support_helper(void);
// Opens the platform's text edit box.
void kwf_open_edit_box(void);
// Shows the on-screen keyboard.
void kwf_show_soft_keyboard(void);
