#pragma once

#include "screens/pod_order/expresta_product_builder_model.h"
#include "utils/json.h"

/// A small Expresta catalogue: two book products and a calendar, content
/// and cover papers with one poster paper, picture-book sizes with a
/// postcard, and two bindings, one of them tied to the hardcover product.
inline exprestabuild::Catalogue exprestaFixtureCatalogue()
{
    exprestabuild::Catalogue c;
    c.products = {Json::parse(R"({"id": 1, "name": "Softcover Buch"})"),
                  Json::parse(R"({"id": 2, "name": "Hardcover Buch"})"),
                  Json::parse(R"({"id": 3, "name": "Wandkalender"})")};
    c.papers = {Json::parse(R"({"id": 10, "name": "Bilderdruck matt 150 g/m²"})"),
                Json::parse(R"({"id": 11, "name": "Bilderdruck glänzend 170 g/m²", "product_ids": [2]})"),
                Json::parse(R"({"id": 12, "name": "Karton glänzend 300 g/m²"})"),
                Json::parse(R"({"id": 13, "name": "Karton matt 350 g/m²"})"),
                Json::parse(R"({"id": 14, "name": "Posterpapier 200 g/m²"})")};
    c.sizes = {Json::parse(R"({"id": 20, "name": "Quadrat – 210 × 210 mm", "width": 210, "height": 210})"),
               Json::parse(R"({"id": 21, "name": "A4 – 210 × 297 mm", "width": 210, "height": 297})"),
               Json::parse(R"({"id": 22, "name": "A5 – 148 × 210 mm", "width": 148, "height": 210})"),
               Json::parse(R"({"id": 23, "name": "Postkarte 105 × 148 mm", "width": 105, "height": 148})")};
    c.bindings = {Json::parse(R"json({"id": 30, "name": "Klebebindung (Softcover)", "product_id": 1})json"),
                  Json::parse(R"({"id": 31, "name": "Hardcover Fadenheftung", "product": {"id": 2}})")};
    return c;
}
