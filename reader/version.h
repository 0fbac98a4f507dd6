// vek's version: major 1, the minor number and the suffix character, and the banner that
// shows them on the caller's screen.
#pragma once

constexpr int VersionMinor = 0;
constexpr char VersionSuffix = '\xE1'; // shown as the beta sign on code page 437 screens

// The coloured program name and version, sent to the caller once as the reader loop starts.
void show_banner();
