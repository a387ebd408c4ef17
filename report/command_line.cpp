/*
 * Turns the program's arguments into a Request, or into a Portuguese message that says why they
 * make none. The first argument picks the report and so decides which options are accepted; the
 * loop then checks each option's value on its own. Rules that span several options, such as a
 * month against a pair of dates, wait until the loop is over, so the order in which options are
 * typed does not matter. The first problem found ends the parse, and the caller must look at the
 * error before it uses the request.
 */
#include "command_line.h"

#include <optional>

#include "dates.h"
#include "zq/field.h"

namespace zq::report {

// Kept by hand apart from the parser: an option, format or report added below has to be added here
// too, or the help will not mention it.
const char* const kUsage =
    "Uso:\n"
    "  ZQREL faturamento [--prestador=CÓDIGO] [--mes=MM/AAAA | --de=DD/MM/AAAA --ate=DD/MM/AAAA]\n"
    "                    [--formato=texto|csv|html|pdf] [--saida=ARQUIVO]\n"
    "  ZQREL historico (--beneficiario=CÓDIGO | --cpf=CPF) [--de=DD/MM/AAAA] [--ate=DD/MM/AAAA]\n"
    "                    [--formato=texto|csv|html|pdf] [--saida=ARQUIVO]\n"
    "  ZQREL --ajuda\n"
    "\n"
    "faturamento  os procedimentos registrados em HON.DTA de um prestador (4 dígitos)\n"
    "             ou de todos, no mês corrente, num mês (--mes) ou entre duas datas\n"
    "             (--de e --ate, inclusive); totais por prestador e por procedimento\n"
    "             e a contagem dos registros com ERRO à parte.\n"
    "historico    os procedimentos de um beneficiário, do mais recente ao mais antigo,\n"
    "             pelo código do beneficiário (5 dígitos) ou pelo CPF (11 dígitos,\n"
    "             procurado em BEN.DTA; pontos e traço podem ser digitados).\n"
    "--formato    texto (padrão, na tela), csv (planilha: ';', datas DD/MM/AAAA,\n"
    "             Windows-1252), html (página para imprimir) ou pdf (pede --saida).\n"
    "--saida      o arquivo a escrever (padrão: a saída padrão).\n"
    "\n"
    "Saída: 0 relatório escrito; 1 nenhum procedimento no período ou do beneficiário;\n"
    "2 argumentos inválidos; 3 HON.DTA ausente ou ilegível; 4 CPF não encontrado em\n"
    "BEN.DTA (ou BEN.DTA ausente); 5 a saída não pôde ser escrita (ou o PDF gerado).\n";

namespace {

// "--name=value" split; false for anything else.
bool option(std::string_view arg, std::string_view& name, std::string_view& value) {
  // Splits at the first '=' only, so a value may itself contain '='. "--saida=" is still an
  // option, with an empty value, while "--saida" gives false.
  if (arg.substr(0, 2) != "--") return false;
  const auto eq = arg.find('=');
  // The first two characters are dashes, so eq is at least 2 and the length cannot wrap. "--=x"
  // gives an empty name, which the caller reports as an unknown option.
  name = arg.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
  value = eq == std::string_view::npos ? std::string_view() : arg.substr(eq + 1);
  return eq != std::string_view::npos;
}

// The CPF's digits when it is 11 digits once dots, a dash and spaces are left out.
std::optional<std::string> cpf_digits(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '.' || c == '-' || c == ' ') continue;
    out += c;
  }
  // Only length and digits are tested, after the separators are dropped wherever they stand:
  // "123.456.789-09" becomes "12345678909", while ten digits give nullopt.
  if (out.size() != 11 || !is_digits(out)) return std::nullopt;
  return out;
}

// The result carries a default Request, whose kind is help, so a caller that skipped the error
// test would take a failure for a help request.
Parsed fail(std::string message) {
  Parsed p;
  p.error = std::move(message);
  return p;
}

}  // namespace

Parsed parse_command_line(const std::vector<std::string>& args, std::string_view today) {
  Parsed p;
  Request& r = p.request;
  if (args.empty()) return fail("Informe o relatório: faturamento ou historico.");
  const std::string_view what = args[0];
  if (what == "--ajuda" || what == "-h" || what == "--help") {
    r.kind = Kind::help;
    return p;
  }
  // The kind must be set before the options are read, because the loop tests it to decide which of
  // them belong to this report.
  if (what == "faturamento")
    r.kind = Kind::billing;
  else if (what == "historico" || what == "histórico")
    r.kind = Kind::history;
  else
    return fail("Relatório desconhecido: \"" + std::string(what) +
                "\" (use faturamento ou historico).");

  // Held outside the request until every option is read, since an empty optional is what tells
  // "not given" from a default period.
  std::optional<Period> month;
  std::optional<std::string> from, to;
  bool format_given = false, output_given = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view name, value;
    if (!option(args[i], name, value)) {
      // Help has no '=' and so arrives here as a non-option. It wins over the options before it if
      // those were valid, and the arguments after it are not looked at.
      if (args[i] == "--ajuda") {
        r.kind = Kind::help;
        return p;
      }
      return fail("Argumento inválido: \"" + args[i] + "\" (as opções têm a forma --nome=valor).");
    }
    const std::string v(value);
    // Returns whether the flag was already set and sets it: false on the first use, true on the
    // second.
    auto once = [&](bool& seen) {
      const bool again = seen;
      seen = true;
      return again;
    };
    // The kind is part of the condition, so an option of the other report falls through to the
    // last branch and is reported as unknown for this one.
    if (name == "prestador" && r.kind == Kind::billing) {
      // Codes stay text, because their leading zeros count: "0012" is accepted and "12" is not.
      if (v.size() != 4 || !is_digits(v))
        return fail("Código de prestador inválido: \"" + v + "\" (4 dígitos, por exemplo 0012).");
      r.provider = v;
    } else if (name == "mes" && r.kind == Kind::billing) {
      month = parse_month(v);
      if (!month) return fail("Mês inválido: \"" + v + "\" (use MM/AAAA, por exemplo 01/2026).");
    } else if (name == "de" || name == "ate") {
      const std::optional<std::string> d = parse_date(v);
      if (!d) return fail("Data inválida: \"" + v + "\" (use DD/MM/AAAA, por exemplo 31/01/2026).");
      (name == "de" ? from : to) = d;
    } else if (name == "beneficiario" && r.kind == Kind::history) {
      if (v.size() != 5 || !is_digits(v))
        return fail("Código de beneficiário inválido: \"" + v + "\" (5 dígitos, por exemplo 00042).");
      r.beneficiary_code = v;
    } else if (name == "cpf" && r.kind == Kind::history) {
      const std::optional<std::string> c = cpf_digits(v);
      if (!c) return fail("CPF inválido: \"" + v + "\" (11 dígitos).");
      r.cpf = *c;
    } else if (name == "formato") {
      if (once(format_given)) return fail("--formato foi dado mais de uma vez.");
      if (v == "texto") r.format = Format::text;
      else if (v == "csv") r.format = Format::csv;
      else if (v == "html") r.format = Format::html;
      else if (v == "pdf") r.format = Format::pdf;
      else return fail("Formato desconhecido: \"" + v + "\" (texto, csv, html ou pdf).");
    } else if (name == "saida") {
      if (once(output_given)) return fail("--saida foi dada mais de uma vez.");
      if (v.empty()) return fail("--saida pede o nome de um arquivo.");
      r.output = v;
    } else {
      return fail("Opção desconhecida para " + std::string(what) + ": --" + std::string(name) + ".");
    }
  }

  if (month && (from || to)) return fail("Use --mes ou --de/--ate, não os dois.");
  if (r.kind == Kind::billing) {
    if (from.has_value() != to.has_value())
      return fail("Informe o período inteiro: --de e --ate.");
    // The checks above leave three cases: a month, both dates, or neither. Testing from alone is
    // therefore enough before to is read. With neither, a today of 20260215 gives 20260201 to
    // 20260228.
    const Period period = month ? *month : from ? Period{*from, *to} : month_of(today);
    r.from = period.from;
    r.to = period.to;
    r.period_given = month || from;
  } else {
    // The two emptiness tests are equal when both identifiers are missing or both are given, so
    // one comparison rejects both cases.
    if (r.beneficiary_code.empty() == r.cpf.empty())
      return fail("Informe o beneficiário: --beneficiario=CÓDIGO ou --cpf=CPF (um dos dois).");
    // A missing bound keeps its default of all zeros or all nines, which sorts before or after
    // every parsed date and leaves that side open.
    if (from) r.from = *from;
    if (to) r.to = *to;
    r.period_given = from || to;
  }
  // Comparing text works because both sides are eight digits with the year first. Equal dates pass
  // and mean a single day.
  if (r.from > r.to) return fail("Período inválido: a data inicial (--de) é posterior à final (--ate).");
  if (r.format == Format::pdf && r.output.empty())
    return fail("O formato pdf pede um arquivo: --saida=ARQUIVO.pdf.");
  return p;
}

}  // namespace zq::report
