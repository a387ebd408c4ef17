// The CPF (a person's 11-digit tax number) and its two check digits.
#pragma once

#include <string>
#include <string_view>

namespace zq {

// True when `cpf` is 11 decimal digits whose last two are the check digits
// of the first nine (modulo 11, weights 10..2 and 11..2). Nothing else is
// asked of it: a CPF of one digit repeated passes when its digits do.
bool cpf_check_digits_hold(std::string_view cpf);

// The CPF of nine base digits: the nine, then their two check digits.
std::string cpf_with_check_digits(std::string_view nine_digits);

}  // namespace zq
