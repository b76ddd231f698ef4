// A test-only transport key pair made for the fuzz targets with
//   openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=fuzz transport key"
// (certificate and PKCS#1 key as Base64 of DER). It protects nothing.
#pragma once

namespace fuzz {
constexpr const char kBuiltinCertificate[] =
    "MIIDHTCCAgWgAwIBAgIUBW586iYNWf+XETVNwp2QDu7uMo0wDQYJKoZIhvcNAQELBQAwHTEbMBkG"
    "A1UEAwwSZnV6eiB0cmFuc3BvcnQga2V5MCAXDTI2MTIyMjIwMjExOFoYDzIxMjYxMTI4MjAyMTE4"
    "WjAdMRswGQYDVQQDDBJmdXp6IHRyYW5zcG9ydCBrZXkwggEiMA0GCSqGSIb3DQEBAQUAA4IBDwAw"
    "ggEKAoIBAQDxNiEZGjUR49b9vA6NPAKOOweBuoXvtWQgCJWu7XOLIPOvFIEtX2QHvVYWjEUrBHU6"
    "lCDWMgglYwvqD4Zs4SpNMhZcSL+Ze/3eei8d/kkVJnWB5i5i1XGdhsHl/Z+kExLrEvblVrtHQFSR"
    "iUIuxTVdJwL/tmwPwmD5pzw5pTA1gfBW60cRX3d2VP5G+3bWryI4QJTRtqzYsOiEquaJbd4UD9yb"
    "AQyCtJ34IGr31NOKuxlUKkrO5+z0ovr6n8K4vCeykb2i6TuaXt2w+OOsWfYHaZyO4MDATL/MaV3c"
    "XRSsDkvmzXd77Nsml+M2S1onXvjvRG4JVIMwJTUIhHr4kECzAgMBAAGjUzBRMB0GA1UdDgQWBBRb"
    "dTHcItIHxgzZi96KlBnEWKWCkjAfBgNVHSMEGDAWgBRbdTHcItIHxgzZi96KlBnEWKWCkjAPBgNV"
    "HRMBAf8EBTADAQH/MA0GCSqGSIb3DQEBCwUAA4IBAQC4GkiGktBW2cenP3nYk4MnXPmsDuDEzFia"
    "s2ZT/rW8TtiF3GZbt9aMygPLgRWUQzaoSHbtCqIuRcyHcNfPjX//i9K+TeoeI4wcFNmWhfdbKfIS"
    "JWFBIQ/HdofQpPjV8d33G3Y2ETgWxoCKnznF9HXlyyTusIvz0QCC+IHPVssRi9erjtF02W21RkjL"
    "hNy9Cqdob0FlDCFxtO2q1+eqqjEZA2ndJ+8oCi6whjf/Fh7yyWIVFtMBxPqLipZx53a+mwV1BF15"
    "fUemqg3QGs4m4TkVY9wZMDMzfTW9IKbbpip0DC5CCTDzYsyGDntDY8nCKA3/xedaZy8msczBzPav"
    "Fqs7";
constexpr const char kBuiltinKey[] =
    "MIIEowIBAAKCAQEA8TYhGRo1EePW/bwOjTwCjjsHgbqF77VkIAiVru1ziyDzrxSBLV9kB71WFoxF"
    "KwR1OpQg1jIIJWML6g+GbOEqTTIWXEi/mXv93novHf5JFSZ1geYuYtVxnYbB5f2fpBMS6xL25Va7"
    "R0BUkYlCLsU1XScC/7ZsD8Jg+ac8OaUwNYHwVutHEV93dlT+Rvt21q8iOECU0bas2LDohKrmiW3e"
    "FA/cmwEMgrSd+CBq99TTirsZVCpKzufs9KL6+p/CuLwnspG9ouk7ml7dsPjjrFn2B2mcjuDAwEy/"
    "zGld3F0UrA5L5s13e+zbJpfjNktaJ17470RuCVSDMCU1CIR6+JBAswIDAQABAoIBAC1Ik7MiO+dV"
    "ZkWxWewC4ZnxFAozSbTEUX1AD1XNRz1N3OG4ED5D48QeM/y8rbmTNyzdpUKBFw1pyFFTQ9HJ/caL"
    "Si5eC/ZVFEaBmrnfRLofQ700yO2OE6vWoi06zY8gc5NFNqu8eiE4vwephI7CQC/yRHpcNXJJ9Cm6"
    "TzClReUtV/ILTjfQGlanVMNL4mr2nh6/9C+LYK30TxogC+cwRO5MA3YvUFNIdpiPx5APgDqmQBye"
    "Li4tgS4rSBoEyMpGctaWO2QHxDwSoqIB0HlTnzLi7cIbJJuM+uPnsWFvcVr/IbmmeD3pGjB2Wkp8"
    "K969kMQic7uNOH0XycMUC6kE1eECgYEA+xTaTAl6M1JyfXOM+wiPfG3h2XF89XJhl8UP5aVuMHYh"
    "tEsDbWYvILEp3VVM1JGpEC1k+VFxskET3bulEUWr692cvRGicGIASjiwTpd8QVJRtrbWfMGHJSXc"
    "CaEmryY5yw7dQ6s+ymJ+mT0cMGEabrq3GjeFmXegitHXMWOJ01MCgYEA9e/HjAMdGU2uxKTaEpY+"
    "1fDckxU+7IYNIHzfwomL962pX8+tljw0YsdjFJfNyY7Zx0IVm05hx2UzSXRvX3U47hXfqj5rYKj4"
    "PhXDWDUayNk2OJ0ge65sam68Pjmig7m7z6JTJHDzJJgEofWjLRWrPlamfGdZihMQnctmSec+kSEC"
    "gYAjoyQQ4s97dVpWwA3km6RyDs6dpGQOGnwLpKbK+54WNs413ufPoU9THpJInhDXow0SBL9uO8cd"
    "e+sr77RQLUlnov7aPySFOwO7hSxRG2NBikOa4Xy0HGvoM+V1YHAzMAPH9IYnUqkI5M3/RhM4MrAj"
    "w1C14eeOjtI0ofAfTHeFjQKBgQCfx6JrEnLLR67tzvRm8vnr4MpNPJZe8FCC9N4i813eEhNiTfjH"
    "DGI0crmqXV2zP325ePO0rN3Vv6fsZxscd3n/JHLllhwI9n4hR95b5lR6fLQ/X8YE1LNXCo5+Fs/A"
    "qOCd6yX9HOy6r5EC8CWNWvCgVYdgd3yyueQnwEe6Z+Q8QQKBgG7RB0PDLuIUmxWowAUWL7ULy7Di"
    "NyH4HrJ2WjVoXx0TInzjZc4GIeupg3xyxLF7MX0Q4ovFUBhP/tulXUmpAmy/F4c7NPfUqiwrv/Tq"
    "tAL17lkqDc13lun1DbR3I5n8D6AXLyGsvRKuhNfn4WbDZs+H3I+bq7QNgi/3NoSeWhpA";
}  // namespace fuzz
