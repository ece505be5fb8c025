#ifndef vemoCsvRows_h
#define vemoCsvRows_h

#include <string>
#include <vector>

namespace vemo
{
/** Test helper: the rows of a CSV text with RFC 4180 quoting (a quoted
 * field may hold commas, line breaks and doubled quotes), line ends "\n" or
 * "\r\n". A last line without its line break is a row too; no row is made
 * for the text's end. */
inline std::vector<std::vector<std::string>>
CsvRows(const std::string & text)
{
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i)
  {
    const char c = text[i];
    if (quoted)
    {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
      {
        field += '"';
        ++i;
      }
      else if (c == '"')
      {
        quoted = false;
      }
      else
      {
        field += c;
      }
    }
    else if (c == '"')
    {
      quoted = true;
    }
    else if (c == ',')
    {
      rows.back().push_back(field);
      field.clear();
    }
    else if (c == '\n')
    {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    }
    else if (c != '\r')
    {
      field += c;
    }
  }
  if (!field.empty() || !rows.back().empty())
  {
    rows.back().push_back(field);
  }
  else
  {
    rows.pop_back();
  }
  return rows;
}
} // namespace vemo

#endif
