#pragma once

namespace telvari {

// The maker's web pages that the Help menu and the About box open.
inline constexpr const char* HomePageUrl = "https://www.vorla.example/";
inline constexpr const char* DownloadPageUrl = "https://www.vorla.example/software/";

}  // namespace telvari
