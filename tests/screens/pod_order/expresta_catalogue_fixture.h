#pragma once

#include "screens/pod_order/expresta_product_builder_model.h"
#include "utils/json.h"

/// A small Expresta catalogue: two book products and a calendar, content
/// and cover papers with one poster paper, picture-book sizes with a
/// postcard, and two bindings, one of them tied to the hardcover product.
inline exprestabuild::Catalogue exprestaFixtureCatalogue()
{
    exprestabuild::Catalogue c;
    c.products = {Json::parse(R"j({"id": 1, "name": "Softcover Buch"})j"),
                  Json::parse(R"j({"id": 2, "name": "Hardcover Buch"})j"),
                  Json::parse(R"j({"id": 3, "name": "Wandkalender"})j")};
    c.papers = {Json::parse(R"j({"id": 10, "name": "Bilderdruck matt 150 g/m²"})j"),
                Json::parse(R"j({"id": 11, "name": "Bilderdruck glänzend 170 g/m²", "product_ids": [2]})j"),
                Json::parse(R"j({"id": 12, "name": "Karton glänzend 300 g/m²"})j"),
                Json::parse(R"j({"id": 13, "name": "Karton matt 350 g/m²"})j"),
                Json::parse(R"j({"id": 14, "name": "Posterpapier 200 g/m²"})j")};
    c.sizes = {Json::parse(R"j({"id": 20, "name": "Quadrat – 210 × 210 mm", "width": 210, "height": 210})j"),
               Json::parse(R"j({"id": 21, "name": "A4 – 210 × 297 mm", "width": 210, "height": 297})j"),
               Json::parse(R"j({"id": 22, "name": "A5 – 148 × 210 mm", "width": 148, "height": 210})j"),
               Json::parse(R"j({"id": 23, "name": "Postkarte 105 × 148 mm", "width": 105, "height": 148})j")};
    c.bindings = {Json::parse(R"j({"id": 30, "name": "Klebebindung (Softcover)", "product_id": 1})j"),
                  Json::parse(R"j({"id": 31, "name": "Hardcover Fadenheftung", "product": {"id": 2}})j")};
    return c;
}
