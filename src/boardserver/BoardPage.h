#pragma once

#include <string>
#include <string_view>

namespace ares {

// The web board's one page: self-contained (its style and script inline, no outside fonts,
// scripts or images), large type on a dark ground, the ten lanes as the desk's board shows
// them. It loads /board.json, then follows /events (Server-Sent Events; the browser
// reconnects by itself) and writes every text with textContent, never as markup. `nonce`
// marks the inline style and script for the page's Content-Security-Policy.
std::string BoardPage(std::string_view nonce);

}  // namespace ares
