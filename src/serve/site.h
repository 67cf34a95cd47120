// Every route of the server: the calculator page's files, the models'
// pictures and the API (serve/api.h).
//
//   GET /                              the page (index.html)
//   GET /page.css, GET /page.js        its style and script
//   GET /v1/models/NAME/image.png      the model's picture (serve/picture.h)
//   anything else                      the API's answer
#pragma once

#include "serve/api.h"
#include "serve/picture.h"

namespace zolvek::serve {

class Site {
 public:
  Site(const Api& api, const Pictures& pictures) : api_(api), pictures_(pictures) {}

  Reply answer(const Request& request) const;

 private:
  const Api& api_;
  const Pictures& pictures_;
};

}  // namespace zolvek::serve
