/*
 * Checks how the prompt dialog treats the direct call when it gets a book but no
 * onDirectCallChanged callback: it then reads and sets the flag on the book's image service. The
 * fake generator has to be assigned before openBook so that the book uses it.
 */
#include "widgets/prompt_dialog.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "support/fake_image_generator.h"

#include <QCheckBox>
#include <gtest/gtest.h>

namespace {

class PromptDialogBookTest : public BookEditorFixture {
protected:
    FakeImageGenerator images;
    CloudProvider cloud;

    void makeAdmin()
    {
        UserProfile profile;
        profile.role = UserRole::admin;
        cloud.setSignedIn(AuthUser{"u1", "a@b.de"}, profile);
    }
};

// Without a function of its own the dialog switches the book's image service.
TEST_F(PromptDialogBookTest, DefaultDirectCallGoesToTheBook)
{
    imageGenerator = &images;
    openBook();
    images.setForceDirect(true);
    PromptDialogOptions o;
    o.book = book.get();
    o.cloud = &cloud;
    o.resolution = ImageResolution::standard;
    {
        PromptDialog notAdmin("Bild", "Szene", o);
        EXPECT_FALSE(notAdmin.directCallOffered());
    }
    makeAdmin();
    PromptDialog d("Bild", "Szene", o);
    ASSERT_TRUE(d.directCallOffered());
    EXPECT_TRUE(d.directCallBox()->isChecked()); // starts from the service's flag
    // Standard resolution lets the user switch the flag off. Choosing high sets it again and locks
    // the box.
    d.setDirectCall(false);
    EXPECT_FALSE(images.forceDirect());
    d.chooseResolution(ImageResolution::high);
    EXPECT_TRUE(images.forceDirect());
    EXPECT_FALSE(d.directCallBox()->isEnabled());
}

TEST_F(PromptDialogBookTest, NoCloudStateOffersNoDirectCall)
{
    imageGenerator = &images;
    openBook();
    PromptDialogOptions o;
    o.book = book.get();
    o.resolution = ImageResolution::high;
    PromptDialog d("Bild", "Szene", o);
    EXPECT_FALSE(d.directCallOffered());
    // High resolution alone does not force the flag: without a cloud state there is no
    // administrator to offer it to.
    EXPECT_FALSE(images.forceDirect());
}

} // namespace
