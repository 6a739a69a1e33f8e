#include "ProgressWindow.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>

namespace {

TEST(ProgressRowWidths, AreTruncatedShareOfThePanelWidth) {
    const struct {
        int panel, gauge, label;
    } cases[] = {{403, 249, 100}, {500, 310, 125}, {0, 0, 0}, {1, 0, 0}, {399, 247, 99}};
    for (const auto& c : cases) {
        const ProgressRowWidths widths = progressRowWidths(c.panel);
        EXPECT_EQ(c.gauge, widths.gauge) << c.panel;
        EXPECT_EQ(c.label, widths.sizeLabel) << c.panel;
    }
}

// A real progress window; destroyed at the end of each test.
class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new OIFrame(m_path);
        m_gauge = dynamic_cast<wxGauge*>(wxWindow::FindWindowByName("gauge", m_frame));
        m_panel = dynamic_cast<wxPanel*>(wxWindow::FindWindowByName("panel", m_frame));
        ASSERT_NE(nullptr, m_gauge);
        ASSERT_NE(nullptr, m_panel);
        for (wxWindow* child : m_panel->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                (text->GetLabel().empty() ? m_sizeText : m_message) = text;
            }
        }
        ASSERT_NE(nullptr, m_sizeText);
        ASSERT_NE(nullptr, m_message);
    }
    void TearDown() override {
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    wxString m_path = "/tmp/some dir/online.dmg";
    OIFrame* m_frame = nullptr;
    wxGauge* m_gauge = nullptr;
    wxPanel* m_panel = nullptr;
    wxStaticText* m_sizeText = nullptr;
    wxStaticText* m_message = nullptr;
};

TEST_F(ProgressWindow, IsBuiltHiddenWithItsTitleAndMessage) {
    EXPECT_FALSE(m_frame->IsShown());
    EXPECT_EQ("Corvane Driver Installer", m_frame->GetTitle());
    EXPECT_EQ("Downloading Corvane Driver (incl. 198 recognition languages)...",
              m_message->GetLabel());
    EXPECT_EQ(25, m_message->GetSize().GetHeight());
    EXPECT_EQ(0, m_gauge->GetRange());
    EXPECT_EQ(0, m_gauge->GetValue());
    EXPECT_EQ(0, m_frame->GetWindowStyleFlag() & (wxRESIZE_BORDER | wxMAXIMIZE_BOX));
    EXPECT_EQ(10, m_message->GetFont().GetPointSize());
    EXPECT_EQ(8, m_sizeText->GetFont().GetPointSize());
}

TEST_F(ProgressWindow, GaugeAndLabelShareTheMeasuredWidth) {
    const int gaugeWidth = m_gauge->GetSize().GetWidth();
    const int labelWidth = m_sizeText->GetSize().GetWidth();
    EXPECT_EQ(25, m_gauge->GetSize().GetHeight());
    EXPECT_EQ(25, m_sizeText->GetSize().GetHeight());
    // The message row is 20 pixels in from each side, so the panel that was
    // measured is its width plus 40; the widths follow from that width.
    const int measured = m_message->GetSize().GetWidth() + 40;
    EXPECT_EQ(progressRowWidths(measured).gauge, gaugeWidth);
    EXPECT_EQ(progressRowWidths(measured).sizeLabel, labelWidth);
    EXPECT_GT(gaugeWidth, 0);
    // 20 pixels between the gauge and the label.
    EXPECT_EQ(m_gauge->GetRect().GetRight() + 1 + 20, m_sizeText->GetPosition().x);
}

TEST_F(ProgressWindow, StartShowsTheWindowWithAnEmptyLabel) {
    m_frame->OnStart();
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_TRUE(m_panel->IsShown());
    EXPECT_EQ(0, m_gauge->GetRange());
    EXPECT_EQ(0, m_gauge->GetValue());
    EXPECT_EQ("", m_sizeText->GetLabel());
}

TEST_F(ProgressWindow, HideTwiceLeavesItHidden) {
    m_frame->OnHide();  // never shown: changes nothing the user sees
    EXPECT_FALSE(m_frame->IsShown());
    m_frame->OnStart();
    m_frame->OnHide();
    m_frame->OnHide();
    EXPECT_FALSE(m_frame->IsShown());
    EXPECT_FALSE(m_panel->IsShown());
}

}  // namespace
