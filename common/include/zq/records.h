// The fixed record layouts of the system. Each layout is a struct of char
// arrays (alignment 1, so no padding); its width and the position of every
// field are checked at compile time below. Positions in comments are 1-based,
// as the format documents give them. See docs/formats.md.
#pragma once

#include <cstddef>

namespace zq {

// BEN.DTA and the lines of CAD.TXT.
struct beneficiary_record {
  char cpf[11];               // 1-11, digits, prime key
  char beneficiary_name[40];  // 12-51
  char beneficiary_code[5];   // 52-56, digits
  char beneficiary_text[40];  // 57-96
  char beneficiary_flag[1];   // 97, digit
};

// AMB.DTA and the lines of AMB.TXT.
struct amb_record {
  char amb_code[8];          // 1-8, digits, prime key
  char amb_description[50];  // 9-58, alternate key 1 (duplicates)
};

// TUS.DTA and the lines of TUS.TXT.
struct tuss_record {
  char tuss_code[8];          // 1-8, digits, prime key
  char tuss_description[50];  // 9-58, alternate key 1 (duplicates)
};

// TXA.DTA and the lines of TXA.TXT.
struct tuss_amb_link_record {
  char link_number[5];     // 1-5, prime key
  char link_amb_code[8];   // 6-13, alternate key 1 (duplicates)
  char link_tuss_code[8];  // 14-21, alternate key 2 (duplicates)
};

// One procedure: the record of the procedure work file and the line of
// every exchange file.
struct request_line {
  char procedure_code[8];          // 1-8, digits, prime key of the work file
  char procedure_description[50];  // 9-58
  char beneficiary_code[5];        // 59-63, digits
  char beneficiary_flag[1];        // 64
  char provider_code[4];           // 65-68
  char central_number_1[7];        // 69-75
  char central_number_2[8];        // 76-83
  char central_number_3[6];        // 84-89
  char central_number_4[5];        // 90-94
  char beneficiary_name[40];       // 95-134
  char line_status[20];            // 135-154
};

// HON.DTA: one confirmed procedure.
struct confirmed_procedure {
  char run_date[8];                // 1-8    \ .
  char beneficiary_code[5];        // 9-13    |
  char provider_code[4];           // 14-17   | prime key 1-26
  char procedure_code[8];          // 18-25   |
  char beneficiary_flag[1];        // 26     /
  char central_number_1[7];        // 27-33
  char central_number_2[8];        // 34-41
  char central_number_3[6];        // 42-47
  char filler[5];                  // 48-52, written as spaces
  char procedure_description[50];  // 53-102
  char beneficiary_name[40];       // 103-142
  char error_mark[5];              // 143-147, "ERRO " or spaces
};

// Record 1 of the terminal's settings file ZQAUT.DTA.
struct terminal_settings_record {
  char last_update_date[8];  // 1-8, YYYYMMDD
  char provider_codes[36];   // 9-44, nine 4-digit codes, "0000" empty
  char reserved[50];         // 45-94, zeros
};

// The stamp file's first line and record 1 of the state file SFTP.DTA.
struct table_stamps {
  char cad_stamp[8];  // 1-8
  char amb_stamp[8];  // 9-16
  char tus_stamp[8];  // 17-24
};

static_assert(sizeof(beneficiary_record) == 97);
static_assert(offsetof(beneficiary_record, beneficiary_name) == 11);
static_assert(offsetof(beneficiary_record, beneficiary_code) == 51);
static_assert(offsetof(beneficiary_record, beneficiary_text) == 56);
static_assert(offsetof(beneficiary_record, beneficiary_flag) == 96);

static_assert(sizeof(amb_record) == 58);
static_assert(offsetof(amb_record, amb_description) == 8);
static_assert(sizeof(tuss_record) == 58);
static_assert(offsetof(tuss_record, tuss_description) == 8);

static_assert(sizeof(tuss_amb_link_record) == 21);
static_assert(offsetof(tuss_amb_link_record, link_amb_code) == 5);
static_assert(offsetof(tuss_amb_link_record, link_tuss_code) == 13);

static_assert(sizeof(request_line) == 154);
static_assert(offsetof(request_line, procedure_description) == 8);
static_assert(offsetof(request_line, beneficiary_code) == 58);
static_assert(offsetof(request_line, beneficiary_flag) == 63);
static_assert(offsetof(request_line, provider_code) == 64);
static_assert(offsetof(request_line, central_number_1) == 68);
static_assert(offsetof(request_line, central_number_2) == 75);
static_assert(offsetof(request_line, central_number_3) == 83);
static_assert(offsetof(request_line, central_number_4) == 89);
static_assert(offsetof(request_line, beneficiary_name) == 94);
static_assert(offsetof(request_line, line_status) == 134);

static_assert(sizeof(confirmed_procedure) == 147);
static_assert(offsetof(confirmed_procedure, beneficiary_code) == 8);
static_assert(offsetof(confirmed_procedure, provider_code) == 13);
static_assert(offsetof(confirmed_procedure, procedure_code) == 17);
static_assert(offsetof(confirmed_procedure, beneficiary_flag) == 25);
static_assert(offsetof(confirmed_procedure, central_number_1) == 26);
static_assert(offsetof(confirmed_procedure, central_number_2) == 33);
static_assert(offsetof(confirmed_procedure, central_number_3) == 41);
static_assert(offsetof(confirmed_procedure, filler) == 47);
static_assert(offsetof(confirmed_procedure, procedure_description) == 52);
static_assert(offsetof(confirmed_procedure, beneficiary_name) == 102);
static_assert(offsetof(confirmed_procedure, error_mark) == 142);

static_assert(sizeof(terminal_settings_record) == 94);
static_assert(offsetof(terminal_settings_record, provider_codes) == 8);
static_assert(offsetof(terminal_settings_record, reserved) == 44);

static_assert(sizeof(table_stamps) == 24);
static_assert(offsetof(table_stamps, amb_stamp) == 8);
static_assert(offsetof(table_stamps, tus_stamp) == 16);

}  // namespace zq
