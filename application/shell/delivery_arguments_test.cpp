#include "application/shell/delivery_arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "application/shell/answer_outbox.h"

namespace reelwright::shell {
namespace {

// GLib's own serialised form of the same dictionary, keys in the same order.
std::string glib_form(const std::string& answers, const std::string& index,
                      const char* first_key = "answers", const char* second_key = "index") {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", first_key, g_variant_new_string(answers.c_str()));
  g_variant_builder_add(&builder, "{sv}", second_key, g_variant_new_string(index.c_str()));
  GVariant* v = g_variant_ref_sink(g_variant_builder_end(&builder));
  std::string form(static_cast<const char*>(g_variant_get_data(v)), g_variant_get_size(v));
  g_variant_unref(v);
  return form;
}

TEST(DeliveryArguments, AreGLibsOwnFormAtEveryOffsetWidth) {
  // Lengths on both sides of the sizes where an entry's or the array's
  // framing offsets widen from 1 to 2 to 4 bytes.
  for (std::size_t length : {0u, 1u, 7u, 8u, 200u, 230u, 236u, 237u, 240u, 250u, 256u, 300u,
                             65'500u, 65'515u, 65'520u, 65'530u, 65'536u, 70'000u}) {
    for (const std::string& index : {std::string("1 1"), std::string(300, '7')}) {
      const std::string answers = "[" + std::string(length, 'x') + "]";
      GVariant* v = g_variant_ref_sink(delivery_arguments({answers, index, {}}));
      EXPECT_EQ(std::string(static_cast<const char*>(g_variant_get_data(v)), g_variant_get_size(v)),
                glib_form(answers, index))
          << "length " << length << ", index " << index.size();
      EXPECT_TRUE(g_variant_is_normal_form(v));
      g_variant_unref(v);
    }
  }
}

TEST(DeliveryArguments, PiecesAreFramedInPlaceInGLibsOwnFormAtEveryOffsetWidth) {
  // The pieces of one text, as the outbox frames them: lengths on both
  // sides of where the framing offsets widen, and a short last part that
  // the framing outgrows.
  const std::size_t lengths[] = {0,   1,   7,      8,      230,    240,     250, 256,
                                 300, 301, 65'500, 65'520, 65'536, 300'000, 3};
  for (std::uint64_t id : {std::uint64_t{7}, std::uint64_t{9007199254740991}}) {
    std::string text = "[";
    std::vector<std::string> expected;
    std::vector<TextSpan> pieces;
    for (std::size_t length : lengths) {
      expected.push_back(std::string(length, static_cast<char>('a' + expected.size())));
      pieces.push_back({text.size(), length});
      text += expected.back() + ",";
    }
    text += "1]";
    frame_pieces(text, id, pieces);
    ASSERT_EQ(pieces.size(), expected.size());
    auto buffer = std::make_shared<const std::string>(std::move(text));
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      EXPECT_EQ(pieces[k].offset % 8, 0u);
      EXPECT_EQ(buffer->substr(pieces[k].offset, pieces[k].size),
                glib_form("[" + expected[k] + "]", std::to_string(id), "text", "id"))
          << "length " << expected[k].size() << ", id " << id;
      GVariant* v = g_variant_ref_sink(piece_arguments({buffer, pieces[k].offset, pieces[k].size}));
      // Read where it lies, not copied.
      EXPECT_EQ(g_variant_get_data(v), buffer->data() + pieces[k].offset);
      EXPECT_TRUE(g_variant_is_normal_form(v));
      g_variant_unref(v);
    }
  }
}

TEST(DeliveryArguments, ReadInPlaceAsWebKitReadsThem) {
  // One large answer, as the outbox hands it over: the text is framed where
  // it lies, and reading it with "{&sv}" copies nothing.
  AnswerOutbox box;
  box.add(7, true, "[" + std::string(3'000'000, 'x') + "]");
  AnswerDelivery delivery = box.take();
  const char* text = delivery.answers.data();
  const std::string expected = delivery.answers;
  GVariant* v = g_variant_ref_sink(delivery_arguments(std::move(delivery)));
  EXPECT_EQ(g_variant_get_data(v), text);

  GVariantIter iter;
  g_variant_iter_init(&iter, v);
  const char* key = nullptr;
  GVariant* value = nullptr;
  std::string seen;
  while (g_variant_iter_loop(&iter, "{&sv}", &key, &value)) {
    const char* s = g_variant_get_string(value, nullptr);
    seen += key;
    seen += '=';
    if (std::string_view(key) == "answers") {
      EXPECT_EQ(s, expected);
      EXPECT_EQ(static_cast<const void*>(s), static_cast<const void*>(text + 8));
    } else {
      seen += s;
    }
    seen += ';';
  }
  EXPECT_EQ(seen, "answers=;index=7 1;");
  g_variant_unref(v);
}

}  // namespace
}  // namespace reelwright::shell
