// The caller's settings editor: short and full name, screen size, switches and prompt.
#pragma once

// Writes the "Current Configuration" screen with the caller's settings.
void show_settings();

// Runs the settings menu until the caller leaves it with Q or X. Changes take effect at once
// and are saved with the caller's settings at the end of the run.
void edit_settings();
