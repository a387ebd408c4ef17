/*
 * Checks the provider codes as typed and packs them into one fixed-width field. Both steps share
 * zero_filled, so the form in which codes are compared for duplicates is the form that is sent;
 * check_provider_codes has to succeed before provider_codes_field is called.
 */
#include "desk_install.h"

#include "zq/field.h"
#include "zq/text_code.h"

namespace zq::screen::desk {
namespace {

std::string zero_filled(std::string_view digits) {
  std::string out(4, '0');
  // Right-aligns the digits: "12" starts at offset 2 and gives "0012". The offset relies on at
  // most 4 digits, hence the length check before the call.
  for (std::size_t i = 0; i < digits.size() && i < 4; ++i) out[4 - digits.size() + i] = digits[i];
  return out;
}

InstallCheck refuse(int field, std::string message) { return {false, field, std::move(message)}; }

}  // namespace

InstallCheck check_provider_codes(const std::array<std::string, kProviderSlots>& typed) {
  int first = -1;
  for (int i = 0; i < kProviderSlots; ++i) {
    const std::string_view t = typed[static_cast<std::size_t>(i)];
    if (t.empty()) continue;
    const std::string slot = "Prestador " + std::to_string(i + 1) + ": ";
    if (t.size() > 4 || !zq::is_digits(t))
      return refuse(i, slot + "o código tem até 4 dígitos (" + zq::to_utf8(t) + ")");
    const std::string code = zero_filled(t);
    if (code == "0000") return refuse(i, slot + "0000 não é um código de prestador");
    // Compared after filling, so "12" and "0012" are the same provider.
    for (int j = 0; j < i; ++j)
      if (!typed[static_cast<std::size_t>(j)].empty() && zero_filled(typed[static_cast<std::size_t>(j)]) == code)
        return refuse(i, slot + "o código " + code + " já foi digitado (prestador " + std::to_string(j + 1) + ")");
    if (first < 0) first = i;
  }
  if (first < 0) return refuse(0, "Digite ao menos um prestador");
  return {};
}

std::string provider_codes_field(const std::array<std::string, kProviderSlots>& typed) {
  std::string out;
  for (const auto& t : typed) out += t.empty() ? "0000" : zero_filled(t);
  return out;
}

}  // namespace zq::screen::desk
