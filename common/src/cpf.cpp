#include "zq/cpf.h"

#include "zq/field.h"

namespace zq {
namespace {

// The check digit of the first `count` digits, weights count+1 down to 2.
int check_digit(std::string_view digits, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += (digits[static_cast<std::size_t>(i)] - '0') * (count + 1 - i);
  const int rest = sum % 11;
  return rest < 2 ? 0 : 11 - rest;
}

}  // namespace

std::string cpf_with_check_digits(std::string_view nine_digits) {
  std::string cpf(nine_digits);
  cpf += static_cast<char>('0' + check_digit(cpf, 9));
  cpf += static_cast<char>('0' + check_digit(cpf, 10));
  return cpf;
}

bool cpf_check_digits_hold(std::string_view cpf) {
  if (cpf.size() != 11 || !is_digits(cpf)) return false;
  return check_digit(cpf, 9) == cpf[9] - '0' && check_digit(cpf, 10) == cpf[10] - '0';
}

}  // namespace zq
