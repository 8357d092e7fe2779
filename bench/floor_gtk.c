/* The toolkit's floor for the pane benchmark, in plain GTK 3: the main
 * window's shape (a menu bar with a View menu, a Japanese label, three
 * drawing areas where the panes are) and nothing else. What the program maps
 * above this is its own share. Like the program, it keeps GTK from probing
 * GL, which maps mesa's and LLVM's libraries. */
#include <gtk/gtk.h>

static const int panes[3][4] = {{16, 24, 97, 201}, {128, 24, 97, 201}, {240, 24, 177, 201}};

int main(int argc, char** argv) {
    g_setenv("GDK_GL", "disable", TRUE);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "floor_gtk");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* view = gtk_menu_item_new_with_mnemonic("表示(_V)");
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_mnemonic("今すぐ更新(_R)"));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(view), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), view);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, 434, 243);
    gtk_fixed_put(GTK_FIXED(fixed), gtk_label_new("ICQ 友達"), 16, 4);
    for (int i = 0; i < 3; ++i) {
        GtkWidget* area = gtk_drawing_area_new();
        gtk_widget_set_size_request(area, panes[i][2], panes[i][3]);
        gtk_fixed_put(GTK_FIXED(fixed), area, panes[i][0], panes[i][1]);
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), fixed, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
