// Found first only while a module's logic library (src/<module> outside views/) compiles.
#error "QtCharts is for views: move this widget code into the module's views/ folder"
