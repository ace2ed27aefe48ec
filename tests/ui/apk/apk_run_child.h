// The window through which a test drives apk_run_child.exe's page engine.
#pragma once

constexpr wchar_t kEngineWindowTitle[] = L"apk run child engine";
