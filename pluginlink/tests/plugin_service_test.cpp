/*
 * Tests ServerPluginService through fake status panes and a notifier that record what they
 * receive: the plug-in count in pane 1, and the warning and panel slot texts when a client
 * registers more blocks than allowed. It also checks how PluginServerOptions takes the port from
 * ZAVO_PLUGIN_PORT and refuses addresses that are not dotted IPv4.
 */
#include <gtest/gtest.h>

#include <thread>

#include "model_states_fixture.h"
#include "plugin_client.h"
#include "plugin_service.h"
#include "test_support.h"

namespace plugin::test {
namespace {

struct Panes : StatusPanes {
    void setPaneText(int pane, const std::string& text) override { texts[pane] = text; }
    std::map<int, std::string> texts;
};

struct Messages : Notifier {
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon) override {
        shown.push_back(caption + ": " + text);
    }
    std::vector<std::string> shown;
};

TEST(ServerPluginService, ShowsTheCountInPaneOneAndWarnsThroughTheNotifier) {
    ModelStates states;
    Panes panes;
    Messages messages;
    ServerPluginService service(panes, messages, states.vehicle().stateTable(),
                                ServerThread::TestOptions());
    std::vector<std::string> panel;
    service.onSlot = [&](int slot, bool occupied, const std::string& title) {
        panel.push_back(std::to_string(slot) + (occupied ? " on " : " off ") + title);
    };
    std::string error;
    ASSERT_TRUE(service.Open(error)) << error;
    service.servePlugins();
    EXPECT_EQ(panes.texts[1], "Plugins=0");

    RawClient c(service.port());
    c.SendBytes(Greeting("Many"));
    // Each of the 101 read registrations waits for its 4-byte answer. The panel text gives the
    // limit as 100, so the last block is ignored but still answered.
    for (int i = 0; i < 101; ++i) {
        c.SendBytes(Floats({-1}));
        std::vector<uint8_t> answer;
        // servePlugins runs in the test's own thread, so the loop drives it until the answer
        // arrives or 500 tries pass.
        for (int k = 0; k < 500 && answer.empty(); ++k) {
            service.servePlugins();
            answer = c.ReceiveBytes(4, 2);
        }
        ASSERT_EQ(answer.size(), 4u);
    }
    EXPECT_EQ(panes.texts[1], "Plugins=1 (blocks ignored: 1)");
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"ZAVO-VRML Error: Too many blocks ...\n"}));
    // Once registered, the panel says how many blocks the connection lost;
    // the reply still holds a (zero) value for the ignored block.
    c.SendBytes({0, 0, 0});
    std::vector<uint8_t> reply;
    for (int k = 0; k < 500 && reply.empty(); ++k) {
        service.servePlugins();
        reply = c.ReceiveBytes(404, 2);
    }
    // 101 blocks × 4 bytes = 404, which includes the zero for the ignored block.
    EXPECT_EQ(reply.size(), 404u);
    // The panel's button disconnects.
    service.server().Disconnect(0);
    EXPECT_TRUE(c.Closed());
    EXPECT_EQ(panel, (std::vector<std::string>{"0 on ", "0 on Many",
                                               "0 on Many - 1 of 101 blocks ignored (at most 100)",
                                               "0 off "}));
    EXPECT_EQ(panes.texts[1], "Plugins=0");
}

TEST(ServerPluginService, OptionsFromTheSettingAndTheEnvironment) {
    struct Case {
        const char* env;  // nullptr = unset
        uint16_t port;
        bool error;
    } cases[] = {{nullptr, 9001, false},
                 {"9100", 9100, false},
                 {"0", 0, false},
                 {"70000", 9001, true},
                 {"90x", 9001, true}};
    for (const Case& c : cases) {
        if (c.env) {
            setenv("ZAVO_PLUGIN_PORT", c.env, 1);
        } else {
            unsetenv("ZAVO_PLUGIN_PORT");
        }
        std::string error;
        ServerOptions o = PluginServerOptions("127.0.0.1", error);
        EXPECT_EQ(o.port, c.port) << (c.env ? c.env : "unset");
        EXPECT_EQ(!error.empty(), c.error) << (c.env ? c.env : "unset");
        EXPECT_EQ(o.address, "127.0.0.1");
    }
    // Unsetting the variable keeps later tests from inheriting the last case's value.
    unsetenv("ZAVO_PLUGIN_PORT");

    // Names, short forms and padded text are all refused; the error names the address and the
    // address is left empty.
    for (const char* address : {"1.2.3.400", "localhost", "127.0.0", " 127.0.0.1"}) {
        std::string error;
        ServerOptions o = PluginServerOptions(address, error);
        EXPECT_NE(error.find(address), std::string::npos) << address;
        EXPECT_EQ(o.address, "") << address;
    }
}

}  // namespace
}  // namespace plugin::test
